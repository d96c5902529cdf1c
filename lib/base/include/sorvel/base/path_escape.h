// The standard percent-encoding of a URL path: the bytes that travel as they
// are, and the escaping of every other byte as "%" and two upper-case
// hexadecimal digits.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace sorvel {

namespace detail {
struct PathPlain {
  std::array<bool, 256> plain{};
  constexpr PathPlain() {
    for (int c = '0'; c <= '9'; ++c) plain[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) plain[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) plain[c] = true;
    for (unsigned char c : std::string_view("-_.~$&+,/:;=@")) plain[c] = true;
  }
};
inline constexpr PathPlain kPathPlain{};
}  // namespace detail

// Letters, digits and - _ . ~ $ & + , / : ; = @: written plainly in a path.
constexpr bool is_path_plain(unsigned char c) { return detail::kPathPlain.plain[c]; }

// Appends path to out, every byte that is not plain written as %XX.
void append_escaped_path(std::string& out, std::string_view path);

}  // namespace sorvel
