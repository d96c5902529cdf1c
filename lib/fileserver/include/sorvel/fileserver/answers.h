// The file server's small answers: the plain error page, the error answer
// (which first drops the caching and content headers), the local redirect
// and the not-modified answer.
#pragma once

#include <string_view>

#include "sorvel/fileserver/file_request.h"
#include "sorvel/fileserver/folder.h"
#include "sorvel/http/response.h"

namespace sorvel::fileserver {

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
