// The file server's small answers: the plain error page, the error answer
// (which first drops the caching and content headers), the local redirect
// and the not-modified answer; and the request as the file server reads it.
#pragma once

#include <string_view>

#include "sorvel/fileserver/folder.h"
#include "sorvel/http/headers.h"
#include "sorvel/http/response.h"

namespace sorvel::fileserver {

// What the file server reads of a request; path is the decoded path with
// the URL prefix removed, raw_path the path as written with the prefix
// removed ("" when the request's path is written in the standard encoding).
struct FileRequest {
  std::string_view method;
  std::string_view path;
  std::string_view raw_query;
  const http::RequestHeaders* header = nullptr;
  // A handle the caller already opened in the same folder, or nullptr. The
  // file server takes it over when it names the path the server would open,
  // instead of opening that path a second time.
  Opened* opened = nullptr;
  std::string_view raw_path = {};
};

// text/plain answer with the text and a line feed.
void plain_error_page(http::Response& w, std::string_view text, int code);
// Removes Cache-Control, Content-Encoding, Etag and Last-Modified, then the
// plain error page.
void error_answer(http::Response& w, std::string_view text, int code);
// The error answer for a failure kind: 404, 403 or 500.
void error_answer_for(http::Response& w, Failure kind);
// 301 to the decoded path to (below the URL prefix, like r.path), written as
// the relative location that leads there from the URL the client asked for;
// the raw query carried over.
void local_redirect(http::Response& w, const FileRequest& r, std::string_view to);
// 304 without the content headers.
void not_modified(http::Response& w);

}  // namespace sorvel::fileserver
