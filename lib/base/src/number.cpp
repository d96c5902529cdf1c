#include "sorvel/base/number.h"

#include <limits>

#include "sorvel/base/ascii.h"

namespace sorvel {

bool parse_int64(std::string_view s, int64_t& out) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  // Accumulate as a negative number so that the minimum fits too.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kLimit = kMin / 10;                     // v * 10 fits down to here
  constexpr int kLastDigit = -static_cast<int>(kMin % 10);  // the digit that may follow kLimit
  int64_t v = 0;
  for (char c : s) {
    if (!is_ascii_digit(c)) return false;
    int d = c - '0';
    if (v < kLimit || (v == kLimit && d > kLastDigit)) return false;
    v = v * 10 - d;
  }
  if (!neg) {
    if (v == kMin) return false;
    v = -v;
  }
  out = v;
  return true;
}

}  // namespace sorvel
