#include "sorvel/fileserver/static_route.h"

#include <string>

#include "sorvel/base/path.h"
#include "sorvel/fileserver/answers.h"
#include "sorvel/fileserver/file_server.h"
#include "sorvel/fileserver/folder.h"

namespace sorvel::fileserver {
namespace {

std::string_view trim_prefix(std::string_view s, std::string_view prefix) {
  return s.starts_with(prefix) ? s.substr(prefix.size()) : s;
}

}  // namespace

void strip_prefix_and_serve(http::Response& w, const http::Request& req, std::string_view prefix,
                            std::string_view folder, Opened* opened) {
  std::string_view p = trim_prefix(req.path, prefix);
  std::string_view rp = trim_prefix(req.raw_path, prefix);
  if (p.size() < req.path.size() && (req.raw_path.empty() || rp.size() < req.raw_path.size())) {
    serve_file(w, FileRequest{req.method, p, req.raw_query, &req.header, opened, rp}, folder);
    return;
  }
  plain_error_page(w, "404 page not found", 404);
}

router::HandlerFunc make_static_handler(std::string_view absolute_prefix, std::string_view folder) {
  return [prefix = std::string(absolute_prefix), dir = std::string(folder)](router::Context& c) {
    router::ResponseWriter& w = c.writer();
    w.write_header(404);
    // Whether the name opens decides between the not-found answer (the chain
    // stops with the held 404) and the file server, which takes the handle
    // over when it maps the request to the same path (it does unless the
    // path is one it redirects).
    Opened f = open_in_folder(dir, c.param("filepath"));
    if (!f) {
      c.abort();
      return;
    }
    strip_prefix_and_serve(w, c.request(), prefix, dir, &f);
  };
}

Error static_route(router::Router& r, std::string_view url_prefix, std::string_view folder) {
  if (url_prefix.find(':') != std::string_view::npos || url_prefix.find('*') != std::string_view::npos)
    return Error("URL parameters can not be used when serving a static folder");
  const std::string absolute = join_paths("/", url_prefix);
  const std::string pattern = join_paths(url_prefix, "/*filepath");
  router::HandlerFunc handler = make_static_handler(absolute, folder);
  if (Error err = r.add_route("GET", pattern, {handler}, kStaticHandlerName)) return err;
  return r.add_route("HEAD", pattern, {handler}, kStaticHandlerName);
}

}  // namespace sorvel::fileserver
