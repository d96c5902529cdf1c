/*
 * Lowers letters in place or in a copy, and compares texts by lowering both sides byte by byte
 * once their lengths match.
 */
#include "sorvel/base/ascii.h"

namespace sorvel {

void lower_in_place(std::span<char> s) {
  for (char& c : s) c = to_lower(c);
}

std::string lowered(std::string_view s) {
  std::string out(s);
  lower_in_place(out);
  return out;
}

bool equal_fold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  return true;
}

}  // namespace sorvel
