// Byte classes of HTTP: the token characters, the bytes of a field value (and
// whether a text holds only those) and the characters of a host.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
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
// Only bytes of a field value (the empty text too). Eight bytes at a time,
// the last word overlapping the one before: a word without a byte below 0x20
// and without a DEL holds only such bytes; any other word (a tab in it, say)
// is looked at byte by byte, as is a text shorter than a word.
inline bool is_field_value(std::string_view s) {
  auto bytes_ok = [](const char* p, size_t n) {
    for (size_t k = 0; k < n; ++k)
      if (!is_field_value_char(static_cast<unsigned char>(p[k]))) return false;
    return true;
  };
  if (s.size() < 8) return bytes_ok(s.data(), s.size());
  constexpr uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;
  for (size_t i = 0;; i += 8) {
    if (i + 8 > s.size()) i = s.size() - 8;
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    const uint64_t del = w ^ (0x7f * kOnes);
    if (((((w - 0x20 * kOnes) & ~w) | ((del - kOnes) & ~del)) & kTops) && !bytes_ok(s.data() + i, 8)) return false;
    if (i + 8 == s.size()) return true;
  }
}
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
