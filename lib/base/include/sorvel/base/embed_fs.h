// A read-only file system compiled into the executable: entries in stored
// order, folders named with a final "/".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sorvel {

struct EmbeddedEntry {
  std::string_view name;  // "sorvel/", "sorvel/index.html"
  bool folder;
  std::string_view data;  // file bytes; empty for folders
};

class EmbedFS {
 public:
  constexpr explicit EmbedFS(std::span<const EmbeddedEntry> entries) : entries_(entries) {}
  // The bytes of a file ("sorvel/index.html"), or nothing when absent or a folder.
  std::optional<std::string_view> read_file(std::string_view name) const;
  // Names (without folder prefix, folders with their final "/") of the entries
  // directly inside the folder ("" or "." for the root, "sorvel" or "sorvel/"),
  // in byte order; nothing when the folder does not exist.
  std::optional<std::vector<std::string>> read_dir(std::string_view folder) const;
  std::span<const EmbeddedEntry> entries() const { return entries_; }

 private:
  std::span<const EmbeddedEntry> entries_;
};

}  // namespace sorvel
