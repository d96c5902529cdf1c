/*
 * Formats into a stack buffer first and runs a second pass only for results of 512 bytes or more.
 */
#include "sorvel/base/format.h"

#include <cstdio>

namespace sorvel {

std::string vstrprintf(const char* format, va_list ap) {
  char small[512];
  va_list copy;
  // A pass uses up its va_list, so each works on a copy of ap.
  va_copy(copy, ap);
  int n = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  // The extra byte holds vsnprintf's terminating NUL, which resize drops.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  va_copy(copy, ap);
  vsnprintf(out.data(), out.size(), format, copy);
  va_end(copy);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string strprintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = vstrprintf(format, ap);
  va_end(ap);
  return text;
}

}  // namespace sorvel
