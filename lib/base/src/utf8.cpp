/*
 * Checks UTF-8 and pads text by code points, not bytes; the counting relies on continuation bytes
 * alone and does no validation.
 */
#include "sorvel/base/utf8.h"

#include <cstdint>
#include <cstring>

namespace sorvel {

bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t cp;
    // n is the number of continuation bytes. 0xC0 and 0xC1 are left out because they could only
    // encode values below 0x80.
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    for (size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return false;
      auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = cp << 6 | (b & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the Unicode range: E0 80 80 decodes to 0,
    // which is below 0x800.
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

size_t code_points(std::string_view s) {
  // Eight bytes at a time: a continuation byte is 10xxxxxx, its top bit set
  // and the next one clear.
  constexpr uint64_t kTops = 0x8080808080808080u;
  size_t continuing = 0;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    // The shift brings each byte's second bit under its top bit; bits that cross into a neighbour
    // are masked off.
    const uint64_t marks = w & ~(w << 1) & kTops;
    // The multiplication adds the eight 0-or-1 bytes into the top byte, where a sum of at most 8
    // fits.
    continuing += static_cast<size_t>(((marks >> 7) * 0x0101010101010101u) >> 56);
  }
  for (; i < s.size(); ++i) continuing += (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
  return s.size() - continuing;
}

size_t padding_to(std::string_view s, size_t width) {
  size_t n = code_points(s);
  return n < width ? width - n : 0;
}

std::string pad_right(std::string_view s, size_t width) {
  std::string out(s);
  out.append(padding_to(s, width), ' ');
  return out;
}

}  // namespace sorvel
