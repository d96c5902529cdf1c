// The file server over a folder whose entries are never listed: maps the
// path into the folder, redirects index and folder paths to their canonical
// form, answers a folder with its index.html or the empty listing page, and
// hands files to content serving.
#pragma once

#include <string_view>

#include "sorvel/fileserver/file_request.h"
#include "sorvel/http/response.h"

namespace sorvel::fileserver {

// The listing page of a folder: the only-files folder lists no entries.
inline constexpr std::string_view kListingPage =
    "<!doctype html>\n"
    "<meta name=\"viewport\" content=\"width=device-width\">\n"
    "<pre>\n"
    "</pre>\n";

// Answers r from folder (relative to the working directory at this moment).
void serve_file(http::Response& w, FileRequest r, std::string_view folder);

// The last element of a slash path after its final slashes are removed;
// "/" for a path of slashes only, "." for an empty one.
std::string_view path_base(std::string_view path);

}  // namespace sorvel::fileserver
