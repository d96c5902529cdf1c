// Serving a file's content: Last-Modified, the conditional headers, the
// content type (by extension, else sniffed), byte ranges and the body (the
// whole file, one range, or a multipart body of several).
#pragma once

#include <cstdint>
#include <string_view>

#include "sorvel/fileserver/file_request.h"
#include "sorvel/fileserver/folder.h"
#include "sorvel/fileserver/mod_time.h"
#include "sorvel/http/response.h"

namespace sorvel::fileserver {

// Sets Last-Modified unless the time is the zero time or the epoch.
void set_last_modified(http::Response& w, ModTime m);

// Answers with the content of the open file f (base name, size, time as
// examined). The caller closes f afterwards.
void serve_content(http::Response& w, const FileRequest& r, std::string_view name, int64_t size, ModTime mtime,
                   const File& f);

}  // namespace sorvel::fileserver
