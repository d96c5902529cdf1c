/*
 * Sends the short answers that end a request without file content. The error answers funnel into
 * plain_error_page: error_answer_for picks text and code, error_answer drops headers that
 * described the file, and the page writes status and body. Each function finishes its header
 * changes before write_header, because the headers go out ahead of the body.
 */
#include "sorvel/fileserver/answers.h"

#include <optional>
#include <string>
#include <string_view>

#include "sorvel/fileserver/location.h"

namespace sorvel::fileserver {

void plain_error_page(http::Response& w, std::string_view text, int code) {
  http::HeaderSet& h = w.header();
  h.del("Content-Length");
  h.set("Content-Type", "text/plain; charset=utf-8");
  h.set("X-Content-Type-Options", "nosniff");
  w.write_header(code);
  std::string body(text);
  body.push_back('\n');
  w.write(body);
}

void error_answer(http::Response& w, std::string_view text, int code) {
  http::HeaderSet& h = w.header();
  for (std::string_view name : {"Cache-Control", "Content-Encoding", "Etag", "Last-Modified"}) h.del(name);
  plain_error_page(w, text, code);
}

void error_answer_for(http::Response& w, Failure kind) {
  switch (kind) {
    case Failure::missing:
      return error_answer(w, "404 page not found", 404);
    case Failure::forbidden:
      return error_answer(w, "403 Forbidden", 403);
    case Failure::other:
    case Failure::none:
      break;
  }
  error_answer(w, "500 Internal Server Error", 500);
}

void local_redirect(http::Response& w, const FileRequest& r, std::string_view to) {
  // Below the URL prefix, whose own final "/" stands first.
  auto rooted = [](std::string_view p) { return "/" + std::string(p); };
  // An empty raw_path is passed on empty, not as "/", because empty tells relative_location that
  // the client used the standard encoding.
  std::string location =
      relative_location(rooted(r.path), r.raw_path.empty() ? std::string() : rooted(r.raw_path), rooted(to));
  if (!r.raw_query.empty()) {
    location.push_back('?');
    location.append(r.raw_query);
  }
  w.header().set("Location", location);
  w.write_header(301);
}

void not_modified(http::Response& w) {
  http::HeaderSet& h = w.header();
  h.del("Content-Type");
  h.del("Content-Length");
  h.del("Content-Encoding");
  // Last-Modified stays unless a non-empty Etag is there to identify the content instead.
  if (std::optional<std::string_view> etag = h.get("Etag"); etag && !etag->empty()) h.del("Last-Modified");
  w.write_header(304);
}

}  // namespace sorvel::fileserver
