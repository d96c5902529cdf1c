/*
 * Appends a path to out, writing each byte that is_path_plain refuses as a percent sign and two
 * hex digits.
 */
#include "sorvel/base/path_escape.h"

#include "sorvel/base/hex.h"

namespace sorvel {

void append_escaped_path(std::string& out, std::string_view path) {
  // Unsigned bytes keep c >> 4 within 0..15.
  for (unsigned char c : path) {
    if (is_path_plain(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kUpperHexDigits[c >> 4]);
      out.push_back(kUpperHexDigits[c & 0xF]);
    }
  }
}

}  // namespace sorvel
