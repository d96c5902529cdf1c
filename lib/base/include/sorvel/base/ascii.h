// ASCII letters and digits: which bytes they are, and letter case (one byte,
// a text in place or as a copy, and equality ignoring case). Every byte other
// than an ASCII letter keeps its case as it is.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace sorvel {

constexpr bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_letter(char c) { return is_ascii_upper(c) || is_ascii_lower(c); }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr char to_lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char to_upper(char c) { return is_ascii_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// Lowers the letters of s where it stands.
void lower_in_place(std::span<char> s);
// A copy of s with its letters lowered.
std::string lowered(std::string_view s);
// Equal but for the case of letters.
bool equal_fold(std::string_view a, std::string_view b);

}  // namespace sorvel
