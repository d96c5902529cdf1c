// The entry: mode, router with its middleware, template set, routes, serving.
#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "header_middleware.h"
#include "index_handler.h"
#include "sorvel/base/console.h"
#include "sorvel/base/logger.h"
#include "sorvel/base/mode.h"
#include "sorvel/base/signals.h"
#include "sorvel/fileserver/static_route.h"
#include "sorvel/router/router.h"
#include "sorvel/templating/template_set.h"
#include "templates/embedded.h"

namespace {

// A start-up step failed: its message on standard error, exit status 2.
int stop(std::string_view message) {
  sorvel::write_stderr(std::string(message) + "\n");
  return 2;
}

}  // namespace

int main() {
  sorvel::ignore_broken_pipe_signal();
  if (sorvel::Error err = sorvel::init_mode()) return stop("sorvel: " + err.text());
  // Large blocks (the field list of a head with very many fields) get their
  // own mappings and go back to the system when freed. Left to adapt, the
  // allocator would serve them from the worker threads' arenas after the
  // first one and keep that memory for good.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);

  auto router = sorvel::router::Router::create_default();
  if (sorvel::Error err = router->use({sorvel::site::HeaderMiddleware()})) return stop(err.text());

  auto templ = std::make_unique<sorvel::templating::TemplateSet>("");
  if (sorvel::Error err = templ->parse_fs(templates::SorvelTemplateFS, {"sorvel/*.html"}))
    return stop("sorvel: cannot build the template set: " + err.text());
  router->set_html_templates(templ.get());

  if (sorvel::Error err = router->add_route("GET", "/", {sorvel::site::IndexHandler}, "sorvel::site::IndexHandler"))
    return stop(err.text());
  if (sorvel::Error err = sorvel::fileserver::static_route(*router, "/assets/", "./assets")) return stop(err.text());

  sorvel::Error err = router->run(":8080");
  sorvel::logf("Server error: %s", err.text().c_str());
  // A failed run is a failure: report it with a non-zero status. Connections
  // still being served are cut off; nothing built at start-up is torn down
  // while worker loops may still use it.
  std::_Exit(1);
}
