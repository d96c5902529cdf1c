// UTF-8 validity and padding by code points.
#include "sorvel/base/utf8.h"

#include <gtest/gtest.h>

namespace sorvel {
namespace {

TEST(Utf8, Validity) {
  struct Case {
    std::string_view bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"css/site.css", true},
      {"caf\xc3\xa9", true},
      {"\xe2\x82\xac \xf0\x9f\x98\x80", true},  // three and four bytes
      {"\xf4\x8f\xbf\xbf", true},               // U+10FFFF
      {std::string_view("a\0b", 3), true},      // NUL is a code point
      {"\xc3", false},                          // cut short
      {"\xe2\x82", false},
      {"\x80", false},              // a lone continuation byte
      {"\xc0\xaf", false},          // overlong "/"
      {"\xe0\x80\xaf", false},      // overlong "/"
      {"\xf0\x80\x80\xaf", false},  // overlong "/"
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xc3\x28", false},          // the second byte continues nothing
      {"\xff", false},
  };
  for (const Case& k : cases) EXPECT_EQ(valid_utf8(k.bytes), k.valid) << testing::PrintToString(k.bytes);
}

TEST(Utf8, PaddingCountsCodePoints) {
  EXPECT_EQ(pad_right("GET", 6), "GET   ");
  EXPECT_EQ(pad_right("/\xc3\xa9", 4), "/\xc3\xa9  ");
  EXPECT_EQ(pad_right("OPTIONS", 6), "OPTIONS");  // longer text is kept whole
  EXPECT_EQ(padding_to("\xe2\x82\xac", 3), 2u);
  EXPECT_EQ(padding_to("abc", 3), 0u);
}

// Texts longer than a word, with sequences inside a word and across the
// boundary between two, and bytes with only the top bit or only bit 6 set.
TEST(Utf8, CodePointsOfLongerTexts) {
  struct Case {
    std::string_view bytes;
    size_t points;
  } cases[] = {
      {"127.0.0.1", 9},
      {"52.125\xc2\xb5s", 8},                               // the micro sign inside the first word
      {"abcdefg\xc3\xa9", 8},                               // a sequence across the word boundary
      {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xe2\x82\xac", 3},  // whole words of continuations
      {"\x80\x80\x80\x80\x80\x80\x80\x80\x80", 0},          // lone continuation bytes count as none
      {"@@@@@@@@\xc0\xc0", 10},                             // bit 6 set, bit 7 clear; lead bytes
      {"GET /assets/caf\xc3\xa9.css?x=\xe2\x82\xac&y=1", 28},
  };
  for (const Case& k : cases) EXPECT_EQ(code_points(k.bytes), k.points) << testing::PrintToString(k.bytes);
}

}  // namespace
}  // namespace sorvel
