// Trimming a set of bytes from both ends of a text.
#pragma once

#include <string_view>

namespace sorvel {

inline constexpr std::string_view kBlanks = " \t";              // a header line's blanks
inline constexpr std::string_view kHttpWhitespace = " \t\r\n";  // blanks in HTTP lists
inline constexpr std::string_view kAsciiSpace = " \t\n\r\v\f";  // the C locale's white space

// s without the bytes of set at its start and its end (an empty view when
// nothing else is left). The sets are a few bytes: each byte is compared in
// place, with no library call per byte looked at.
constexpr std::string_view trim(std::string_view s, std::string_view set) {
  auto in_set = [set](char c) {
    for (char m : set)
      if (m == c) return true;
    return false;
  };
  size_t first = 0, end = s.size();
  while (first < end && in_set(s[first])) ++first;
  if (first == end) return {};
  while (in_set(s[end - 1])) --end;
  return s.substr(first, end - first);
}

}  // namespace sorvel
