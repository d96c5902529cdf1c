// Token characters and canonical header names.
#include "sorvel/base/header_name.h"

#include <gtest/gtest.h>

namespace sorvel {
namespace {

// The total is 10 digits, 52 letters and 15 symbols. The exact count catches any extra character
// that the samples below do not name.
TEST(HeaderName, TokenCharactersAreExactlyThe77) {
  int count = 0;
  for (int c = 0; c < 256; ++c) count += is_token_char(static_cast<unsigned char>(c));
  EXPECT_EQ(count, 77);
  for (char c : std::string_view("!#$%&'*+-.^_`|~09azAZ")) EXPECT_TRUE(is_token_char(static_cast<unsigned char>(c)));
  for (char c : std::string_view(" \t\":(),/;<=>?@[\\]{}\x7f"))
    EXPECT_FALSE(is_token_char(static_cast<unsigned char>(c)));
  EXPECT_FALSE(is_token_char(0x80));
}

// The first byte and each byte after a dash are raised, the rest lowered. In x-1A the digit takes
// the raised place, so the A becomes lowercase.
TEST(HeaderName, Canonical) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Cache-Control", "Cache-Control"},
      {"X-XSS-Protection", "X-Xss-Protection"},
      {"x-frame-options", "X-Frame-Options"},
      {"X-FRAME-OPTIONS", "X-Frame-Options"},
      {"X-1a", "X-1a"},
      {"x-1A", "X-1a"},
      {"content-md5", "Content-Md5"},
      {"-a", "-A"},
      {"a--b", "A--B"},
      {"Bad Name", "Bad Name"},        // a blank: unchanged
      {"bad:name", "bad:name"},        // a colon: unchanged
      {"caf\xc3\xa9", "caf\xc3\xa9"},  // a byte above 127: unchanged
      {"", ""},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(canonical_header_name(k.in), k.out) << k.in;
    // A name counts as canonical exactly when conversion leaves it alone, which includes the empty
    // name and names with refused bytes.
    EXPECT_EQ(is_canonical_header_name(k.in), std::string_view(k.in) == k.out) << k.in;
  }
}

// Colons and square brackets must pass, as ports and IPv6 literals use them.
TEST(HeaderName, HostCharacters) {
  for (char c : std::string_view("az09!$%&'()*+,-.:;=[]_~")) EXPECT_TRUE(is_host_char(static_cast<unsigned char>(c)));
  for (char c : std::string_view(" \"#/<>?@\\^`{|}")) EXPECT_FALSE(is_host_char(static_cast<unsigned char>(c)));
}

}  // namespace
}  // namespace sorvel
