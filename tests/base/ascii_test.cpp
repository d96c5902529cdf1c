// ASCII letters and digits: only the 52 letters change case.
#include "sorvel/base/ascii.h"

#include <gtest/gtest.h>

namespace sorvel {
namespace {

TEST(Ascii, OnlyLettersChange) {
  for (int i = 0; i < 256; ++i) {
    // The checks use i, not c: where char is signed, bytes from 128 up turn negative as a char,
    // while i stays in 0 to 255.
    char c = static_cast<char>(i);
    bool upper = i >= 'A' && i <= 'Z';
    bool lower = i >= 'a' && i <= 'z';
    EXPECT_EQ(to_lower(c), upper ? static_cast<char>(i + 32) : c) << i;
    EXPECT_EQ(to_upper(c), lower ? static_cast<char>(i - 32) : c) << i;
    EXPECT_EQ(is_ascii_letter(c), upper || lower) << i;
    EXPECT_EQ(is_ascii_digit(c), i >= '0' && i <= '9') << i;
  }
  // The last two bytes are a UTF-8 capital letter; both lie above 127, so they must pass through
  // untouched.
  EXPECT_EQ(lowered("Content-TYPE \xc3\x89"), "content-type \xc3\x89");
  std::string s = "GET /A";
  lower_in_place(s);
  EXPECT_EQ(s, "get /a");
}

TEST(Ascii, EqualFold) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"chunked", "CHUNKED", true},
      {"Chunked", "chunked", true},
      {"", "", true},
      {"chunked", "chunke", false},
      {"\xc3\xa9", "\xc3\x89", false},  // only ASCII letters fold
      {"@", "`", false},
      {"[", "{", false},
  };
  // "@" (0x40) and "`" (0x60) differ by 32, as the two cases of a letter do, so a fold that merely
  // ignored that bit would wrongly match them.
  for (const Case& k : cases) EXPECT_EQ(equal_fold(k.a, k.b), k.equal) << k.a << " " << k.b;
}

}  // namespace
}  // namespace sorvel
