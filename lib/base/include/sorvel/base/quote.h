// Text quoting: double-quoted text with backslash escapes (the access line's
// path, template error messages) and the back-quoted alternative, reading the
// input as UTF-8 and deciding "printable" by Unicode category.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sorvel/base/hex.h"

namespace sorvel {

// Decodes the UTF-8 sequence at the start of s (s not empty). Returns the code
// point and sets width to the bytes it takes; an invalid or truncated
// sequence, an overlong form or a surrogate gives -1 with width 1.
int32_t decode_utf8(std::string_view s, size_t& width);

// Letters, marks, numbers, punctuation and symbols, plus the ASCII blank.
bool is_printable(char32_t r);

// True when s can be written between back quotes unchanged: valid UTF-8, no
// back quote, no control character other than tab, no DEL, no byte-order mark.
bool can_backquote(std::string_view s);

// Appends the escaped form of s to out, without the surrounding quotes:
// '"' and '\' get a backslash,
// printable characters stay, \a \b \f \n \r \t \v by letter, other controls and
// DEL as \xNN, other unprintable characters as \uNNNN or \UNNNNNNNN, and each
// byte that does not start a valid sequence as \xNN (lower-case hex).
// Sink needs append(std::string_view) and push_back(char).
template <class Sink>
void append_quoted_body(Sink& out, std::string_view s) {
  auto hex = [&](uint32_t v, int digits) {
    for (int i = digits - 1; i >= 0; --i) out.push_back(kLowerHexDigits[(v >> (4 * i)) & 0xF]);
  };
  auto plain = [](unsigned char b) { return b >= 0x20 && b < 0x7F && b != '"' && b != '\\'; };
  while (!s.empty()) {
    // A run of printable ASCII that needs no escape, the common case, goes in one piece.
    size_t run = 0;
    while (run < s.size() && plain(static_cast<unsigned char>(s[run]))) ++run;
    if (run > 0) {
      out.append(s.substr(0, run));
      s.remove_prefix(run);
      continue;
    }
    unsigned char b = static_cast<unsigned char>(s[0]);
    if (b == '"' || b == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(b));
      s.remove_prefix(1);
      continue;
    }
    size_t width = 1;
    int32_t r = decode_utf8(s, width);
    std::string_view raw = s.substr(0, width);
    s.remove_prefix(width);
    if (r < 0) {
      out.append("\\x");
      hex(b, 2);
      continue;
    }
    if (r >= 0x80 && is_printable(static_cast<char32_t>(r))) {
      out.append(raw);
      continue;
    }
    switch (r) {
      case '\a':
        out.append("\\a");
        continue;
      case '\b':
        out.append("\\b");
        continue;
      case '\f':
        out.append("\\f");
        continue;
      case '\n':
        out.append("\\n");
        continue;
      case '\r':
        out.append("\\r");
        continue;
      case '\t':
        out.append("\\t");
        continue;
      case '\v':
        out.append("\\v");
        continue;
      default:
        break;
    }
    if (r < 0x20 || r == 0x7F) {
      out.append("\\x");
      hex(static_cast<uint32_t>(r), 2);
    } else if (r < 0x10000) {
      out.append("\\u");
      hex(static_cast<uint32_t>(r), 4);
    } else {
      out.append("\\U");
      hex(static_cast<uint32_t>(r), 8);
    }
  }
}

// Appends s between double quotes to out (see append_quoted_body).
template <class Sink>
void append_quoted(Sink& out, std::string_view s) {
  out.push_back('"');
  append_quoted_body(out, s);
  out.push_back('"');
}

// The double-quoted form of s (see append_quoted).
std::string quote(std::string_view s);
// s between back quotes when can_backquote(s), else quote(s).
std::string quote_alt(std::string_view s);

}  // namespace sorvel
