// Token characters and host characters.
#include "sorvel/base/byte_classes.h"

#include <gtest/gtest.h>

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

TEST(ByteClasses, HostCharacters) {
  for (char c : std::string_view("az09!$%&'()*+,-.:;=[]_~")) EXPECT_TRUE(is_host_char(static_cast<unsigned char>(c)));
  for (char c : std::string_view(" \"#/<>?@\\^`{|}")) EXPECT_FALSE(is_host_char(static_cast<unsigned char>(c)));
}

}  // namespace
}  // namespace sorvel
