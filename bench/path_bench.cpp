// The whole request path of GET / in one thread, without sockets: head bytes
// through the head parser, the router with the site's chain (access logger,
// recovery, HeaderMiddleware, IndexHandler over the embedded template set)
// and the envelope, the answer's bytes into memory and the access line into
// a captured standard output.
#include <benchmark/benchmark.h>

#include <memory>
#include <span>
#include <string>

#include "envelope.h"
#include "header_middleware.h"
#include "index_handler.h"
#include "memory_wire.h"
#include "sorvel/base/console.h"
#include "sorvel/base/mode.h"
#include "sorvel/fileserver/static_route.h"
#include "sorvel/http/head_parser.h"
#include "sorvel/http/head_rules.h"
#include "sorvel/router/access_log.h"
#include "sorvel/router/recovery.h"
#include "sorvel/router/router.h"
#include "sorvel/templating/template_set.h"
#include "templates/embedded.h"

namespace {

using namespace sorvel;

const std::string kWrkHead = "GET / HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n";

// The site as main builds it, the access logger without colour (standard
// output to a file).
struct Site {
  router::Router router;
  templating::TemplateSet templates{""};

  Site() {
    set_mode(Mode::release);
    (void)router.use({router::make_access_logger(false), router::make_recovery()});
    (void)router.use({site::HeaderMiddleware()});
    (void)templates.parse_fs(templates::SorvelTemplateFS, {"sorvel/*.html"});
    router.set_html_templates(&templates);
    (void)router.add_route("GET", "/", {site::IndexHandler}, "sorvel::site::IndexHandler");
    (void)fileserver::static_route(router, "/assets/", "./assets");
  }
};

// What a connection keeps for its requests, and one request served the way
// the connection serves it.
struct Path {
  std::string head = kWrkHead;
  http::HeadParser parser;
  http::Request req;
  http::detail::Envelope env;
  bench::MemoryWire wire;
  std::string log;

  // Out of line, so that a profiler can count one request.
  [[gnu::noinline]] bool serve(router::Router& r) {
    wire.out.clear();
    log.clear();
    http::clear_request(req);
    req.peer_addr = "127.0.0.1:54321";
    parser.reset(false);
    if (parser.feed(std::span<char>(head.data(), head.size()), false, req) != http::HeadStatus::done) return false;
    if (http::interpret_head(req).fault != http::HeadFault::none) return false;
    env.begin(wire, req, false);
    r.serve(req, env);
    env.finish();
    return env.reusable(false);
  }
};

void get_home_page(benchmark::State& state) {
  Site site;
  auto path = std::make_unique<Path>();
  path->wire.out.reserve(4096);
  path->log.reserve(512);
  capture_stdout_for_testing(&path->log);
  // One answer checked before the clock runs: the page and its access line.
  if (!path->serve(site.router) || !path->wire.out.starts_with("HTTP/1.1 200 OK\r\n") ||
      path->wire.out.find("\r\nContent-Length: 539\r\n") == std::string::npos ||
      !path->log.starts_with(router::kAccessTag)) {
    capture_stdout_for_testing(nullptr);
    state.SkipWithError("GET / did not give the page and its access line");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(path->serve(site.router));
  }
  capture_stdout_for_testing(nullptr);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(get_home_page);

}  // namespace
