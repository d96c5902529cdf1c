// Hexadecimal digits: the value of a digit read, and the digits that write
// a nibble.
#pragma once

namespace sorvel {

// 0 to 15 for 0-9, a-f and A-F; -1 for any other byte.
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The digit of each nibble value, upper and lower case.
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";
inline constexpr char kLowerHexDigits[] = "0123456789abcdef";

}  // namespace sorvel
