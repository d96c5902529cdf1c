// The request as the file server reads it.
#pragma once

#include <string_view>

#include "sorvel/fileserver/folder.h"
#include "sorvel/http/headers.h"

namespace sorvel::fileserver {

// path is the decoded path with the URL prefix removed, raw_path the path as
// written with the prefix removed ("" when the request's path is written in
// the standard encoding).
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

}  // namespace sorvel::fileserver
