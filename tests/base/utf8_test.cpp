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

}  // namespace
}  // namespace sorvel
