// Byte classes of HTTP: the token characters, the bytes of a field value and
// the characters of a host.
#pragma once

#include <array>
#include <string_view>

namespace sorvel {

namespace detail {
struct ByteClasses {
  std::array<bool, 256> token{};
  std::array<bool, 256> host{};
  constexpr ByteClasses() {
    for (int c = '0'; c <= '9'; ++c) token[c] = host[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) token[c] = host[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) token[c] = host[c] = true;
    for (unsigned char c : std::string_view("!#$%&'*+-.^_`|~")) token[c] = true;
    for (unsigned char c : std::string_view("!$%&'()*+,-.:;=[]_~")) host[c] = true;
  }
};
inline constexpr ByteClasses kByteClasses{};
}  // namespace detail

// One of the 77 token characters.
constexpr bool is_token_char(unsigned char c) { return detail::kByteClasses.token[c]; }
// A byte of a field value: tab, blank, visible ASCII or any byte from 0x80.
constexpr bool is_field_value_char(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7f); }
// Letters, digits and ! $ % & ' ( ) * + , - . : ; = [ ] _ ~
constexpr bool is_host_char(unsigned char c) { return detail::kByteClasses.host[c]; }
// Non-empty and only token characters.
constexpr bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!is_token_char(c)) return false;
  return true;
}

}  // namespace sorvel
