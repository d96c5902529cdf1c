#include "sorvel/http/tokens.h"

#include "sorvel/base/ascii.h"

namespace sorvel::http {

namespace {
constexpr bool is_boundary(char c) { return c == ' ' || c == ',' || c == '\t'; }
}  // namespace

bool has_token(std::string_view value, std::string_view token) {
  if (token.empty() || token.size() > value.size()) return false;
  for (size_t at = 0; at + token.size() <= value.size(); ++at) {
    // In "x-close, Close" the "close" at 2 is skipped because "-" is no boundary; the one at 9
    // matches.
    if (at > 0 && !is_boundary(value[at - 1])) continue;
    size_t end = at + token.size();
    if (end != value.size() && !is_boundary(value[end])) continue;
    if (equal_fold(value.substr(at, token.size()), token)) return true;
  }
  return false;
}

}  // namespace sorvel::http
