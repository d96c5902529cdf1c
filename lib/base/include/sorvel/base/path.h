// Lexical cleaning and joining of slash-separated paths (no file system).
#pragma once

#include <string>
#include <string_view>

namespace sorvel {

// Collapses runs of "/", removes "." elements, resolves ".." against the
// element before it (dropped at the root of an absolute path, kept in a
// relative one), drops a final "/" (unless the result is "/"); "" gives ".".
std::string clean_path(std::string_view path);
// base + "/" + rel, cleaned, with a final "/" kept when rel ends in one; an
// empty rel gives base unchanged.
std::string join_paths(std::string_view base, std::string_view rel);

}  // namespace sorvel
