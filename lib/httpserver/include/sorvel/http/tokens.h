// Token lists in header values ("Connection: keep-alive, close").
#pragma once

#include <string_view>

namespace sorvel::http {

// True when value holds token (ASCII letter case ignored) as an element of a
// list separated by commas, blanks and tabs.
bool has_token(std::string_view value, std::string_view token);

}  // namespace sorvel::http
