/*
 * Looks up files and lists folders by scanning a flat table of entries whose names are full paths.
 * A folder is known by an entry of its own, with a name ending in a slash; only the root needs
 * none.
 */
#include "sorvel/base/embed_fs.h"

#include <algorithm>

namespace sorvel {

std::optional<std::string_view> EmbedFS::read_file(std::string_view name) const {
  for (const EmbeddedEntry& e : entries_)
    if (!e.folder && e.name == name) return e.data;
  return std::nullopt;
}

std::optional<std::vector<std::string>> EmbedFS::read_dir(std::string_view folder) const {
  std::string prefix(folder);
  if (prefix == ".") prefix.clear();
  if (!prefix.empty() && prefix.back() != '/') prefix.push_back('/');
  bool exists = prefix.empty();
  std::vector<std::string> names;
  for (const EmbeddedEntry& e : entries_) {
    if (e.folder && e.name == prefix) exists = true;
    if (e.name.size() <= prefix.size() || e.name.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = e.name.substr(prefix.size());
    size_t slash = rest.find('/');
    // For the root, "css/" is kept as a direct subfolder and "css/a.css" is dropped.
    if (slash != std::string_view::npos && slash + 1 != rest.size()) continue;  // deeper
    names.emplace_back(rest);
  }
  if (!exists) return std::nullopt;
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace sorvel
