// Canonical header names: letters upper case at the start and after "-",
// lower case elsewhere.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace sorvel {

// Canonicalises the name where it stands. Only letters change; no byte is
// checked, so the caller either knows the name is a token or refuses it.
void canonicalise_header_name(std::span<char> name);
// The canonical form of a header name: a name holding any non-token byte is
// returned unchanged.
std::string canonical_header_name(std::string_view name);
// True when canonical_header_name(name) == name (no allocation).
bool is_canonical_header_name(std::string_view name);

}  // namespace sorvel
