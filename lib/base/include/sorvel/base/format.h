// printf-style formatting into a std::string.
#pragma once

#include <cstdarg>
#include <string>

namespace sorvel {

std::string strprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with the values already gathered (ap itself is not consumed).
std::string vstrprintf(const char* format, va_list ap) __attribute__((format(printf, 1, 0)));

}  // namespace sorvel
