// Trimming a set of bytes from both ends of a text.
#pragma once

#include <string_view>

namespace sorvel {

inline constexpr std::string_view kBlanks = " \t";              // a header line's blanks
inline constexpr std::string_view kHttpWhitespace = " \t\r\n";  // blanks in HTTP lists
inline constexpr std::string_view kAsciiSpace = " \t\n\r\v\f";  // the C locale's white space

// s without the bytes of set at its start and its end.
constexpr std::string_view trim(std::string_view s, std::string_view set) {
  size_t first = s.find_first_not_of(set);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(set) - first + 1);
}

}  // namespace sorvel
