// The content-type table: extension (".css") to media type, with the
// built-in rows and the host's tables (a shared-mime-info globs2 file, else
// the mime.types files). The process-wide table loads once, at its first
// lookup; tests build tables from their own files.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sorvel::fileserver {

// Where the host tables are looked for.
struct MimeSources {
  std::vector<std::string> globs;       // the first that opens is read, and nothing else
  std::vector<std::string> type_files;  // each that opens, in order, when no globs file opens
  static MimeSources host();
};

class MimeTable {
 public:
  // The built-in rows only.
  MimeTable();
  static MimeTable load(const MimeSources& sources);

  // The exact map, then the lower-case map; "" when neither has it.
  std::string_view lookup(std::string_view ext) const;
  // Adds a row from a host table (skipped when the type is not a media type;
  // a text type without charset gets "charset=utf-8").
  void add(std::string_view ext, std::string_view type);
  bool has_exact(std::string_view ext) const { return exact_.find(ext) != exact_.end(); }

  void read_globs(std::string_view content);
  void read_mime_types(std::string_view content);

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Map = std::unordered_map<std::string, std::string, Hash, std::equal_to<>>;
  Map exact_;
  Map lower_;
};

// Lower case of an extension: ASCII letters only, or the full Unicode lower
// case when it holds a byte of 0x80 or above.
std::string lower_extension(std::string_view ext);

// Lookup in the process-wide table (loaded once, at the first lookup, from
// MimeSources::host() unless tests chose other sources before it).
std::string_view content_type_by_extension(std::string_view ext);
// Takes effect only before the first content_type_by_extension call.
void use_mime_sources_for_testing(MimeSources sources);

}  // namespace sorvel::fileserver
