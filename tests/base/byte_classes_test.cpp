// Token characters, field values and host characters.
#include "sorvel/base/byte_classes.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvel {
namespace {

TEST(ByteClasses, TokenCharactersAreExactlyThe77) {
  int count = 0;
  for (int c = 0; c < 256; ++c) count += is_token_char(static_cast<unsigned char>(c));
  EXPECT_EQ(count, 77);
  for (char c : std::string_view("!#$%&'*+-.^_`|~09azAZ")) EXPECT_TRUE(is_token_char(static_cast<unsigned char>(c)));
  for (char c : std::string_view(" \t\":(),/;<=>?@[\\]{}\x7f"))
    EXPECT_FALSE(is_token_char(static_cast<unsigned char>(c)));
  EXPECT_FALSE(is_token_char(0x80));
}

// Every byte at every place of texts shorter than a word, of one word and of
// longer ones (whose last word overlaps the one before).
TEST(ByteClasses, FieldValues) {
  EXPECT_TRUE(is_field_value(""));
  EXPECT_TRUE(is_field_value("127.0.0.1:8080"));
  EXPECT_TRUE(is_field_value("a\tb c~\x80\xff text/html; charset=utf-8"));
  for (size_t size : {1, 7, 8, 9, 16, 19}) {
    for (size_t at = 0; at < size; ++at) {
      for (int c = 0; c < 256; ++c) {
        std::string value(size, 'v');
        value[at] = static_cast<char>(c);
        ASSERT_EQ(is_field_value(value), is_field_value_char(static_cast<unsigned char>(c)))
            << size << " " << at << " " << c;
      }
    }
  }
  int bad = 0;
  for (int c = 0; c < 256; ++c) bad += !is_field_value_char(static_cast<unsigned char>(c));
  EXPECT_EQ(bad, 32);  // the controls but the tab, and DEL
}

TEST(ByteClasses, HostCharacters) {
  for (char c : std::string_view("az09!$%&'()*+,-.:;=[]_~")) EXPECT_TRUE(is_host_char(static_cast<unsigned char>(c)));
  for (char c : std::string_view(" \"#/<>?@\\^`{|}")) EXPECT_FALSE(is_host_char(static_cast<unsigned char>(c)));
}

}  // namespace
}  // namespace sorvel
