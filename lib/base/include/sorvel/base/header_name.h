// Canonical header names: letters upper case at the start and after "-",
// lower case elsewhere.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "sorvel/base/ascii.h"
#include "sorvel/base/byte_classes.h"

namespace sorvel {

namespace detail {
// The byte at a place that starts a word (upper) or continues one.
constexpr char canonical_at(char c, bool upper) { return upper ? to_upper(c) : to_lower(c); }
}  // namespace detail

// Canonicalises the name where it stands. Only letters change; no byte is
// checked, so the caller either knows the name is a token or refuses it.
constexpr void canonicalise_header_name(std::span<char> name) {
  bool upper = true;
  for (char& c : name) {
    c = detail::canonical_at(c, upper);
    upper = c == '-';
  }
}
// The canonical form of a header name: a name holding any non-token byte is
// returned unchanged.
std::string canonical_header_name(std::string_view name);
// True when canonical_header_name(name) == name (no allocation).
constexpr bool is_canonical_header_name(std::string_view name) {
  bool upper = true;
  bool changes = false;
  for (char c : name) {
    if (!is_token_char(static_cast<unsigned char>(c))) return true;  // such a name is used unchanged
    changes |= detail::canonical_at(c, upper) != c;
    upper = c == '-';
  }
  return !changes;
}

}  // namespace sorvel
