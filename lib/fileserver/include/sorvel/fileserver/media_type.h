// Media type texts ("type/subtype; name=value"): parsing and the canonical
// form used when a text type gets its character set.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvel::fileserver {

struct MediaType {
  std::string type;                                         // "type/subtype", lower case
  std::vector<std::pair<std::string, std::string>> params;  // names lower case, in text order
  const std::string* param(std::string_view name) const;
};

// Nothing when the text does not read as a media type.
std::optional<MediaType> parse_media_type(std::string_view text);

// Type, then "; name=value" per parameter sorted by name (a value that is
// not a token is quoted).
std::string format_media_type(const MediaType& m);

}  // namespace sorvel::fileserver
