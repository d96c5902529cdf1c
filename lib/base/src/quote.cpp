/*
 * Decodes UTF-8 strictly, tells printable characters from others and picks a quoting style.
 * Backquoted text is copied unchanged, so that style is used only after a scan with the decoder
 * has found nothing it must refuse; otherwise append_quoted builds the result.
 */
#include "sorvel/base/quote.h"

#include <utf8proc.h>

namespace sorvel {

// Needs a non-empty s. Failure gives -1 with width 1, so a caller can step over one bad byte and
// go on.
int32_t decode_utf8(std::string_view s, size_t& width) {
  width = 1;
  auto at = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  auto cont = [&](size_t i) { return i < s.size() && (at(i) & 0xC0) == 0x80; };
  unsigned char b0 = at(0);
  if (b0 < 0x80) return b0;
  int32_t r;
  size_t n;
  int32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, r = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, r = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, r = b0 & 0x07, min = 0x10000;
  } else {
    return -1;
  }
  for (size_t i = 1; i < n; ++i) {
    if (!cont(i)) return -1;
    r = (r << 6) | (at(i) & 0x3F);
  }
  // The minimum refuses overlong forms: E0 80 80 decodes to 0, below 0x800. F4 90 80 80 gives
  // 0x110000 and fails the upper limit.
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return -1;
  width = n;
  return r;
}

bool is_printable(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  // Separators fall to the default, so the ASCII space is the only space that counts as printable.
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(r))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

bool can_backquote(std::string_view s) {
  while (!s.empty()) {
    size_t width = 1;
    int32_t r = decode_utf8(s, width);
    s.remove_prefix(width);
    if (width > 1) {
      // Byte-order marks are invisible, so they would vanish from the output.
      if (r == 0xFEFF) return false;
      continue;
    }
    // Width 1 means ASCII or a bad byte. Tab is the one ASCII control character let through; line
    // breaks are refused.
    if (r < 0) return false;
    if ((r < ' ' && r != '\t') || r == '`' || r == 0x7F) return false;
  }
  return true;
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  append_quoted(out, s);
  return out;
}

std::string quote_alt(std::string_view s) {
  if (!can_backquote(s)) return quote(s);
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('`');
  out.append(s);
  out.push_back('`');
  return out;
}

}  // namespace sorvel
