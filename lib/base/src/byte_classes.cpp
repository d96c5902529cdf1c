/*
 * Accepts a text only when it is non-empty and all token bytes.
 */
#include "sorvel/base/byte_classes.h"

namespace sorvel {

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!is_token_char(c)) return false;
  return true;
}

}  // namespace sorvel
