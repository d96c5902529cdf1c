// Canonical header names, as a copy and in place.
#include "sorvel/base/header_name.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvel {
namespace {

TEST(HeaderName, Canonical) {
  struct Case {
    const char* in;
    const char* out;
    const char* in_place;  // in place only letters change, whatever the other bytes are
  } cases[] = {
      {"Cache-Control", "Cache-Control", "Cache-Control"},
      {"X-XSS-Protection", "X-Xss-Protection", "X-Xss-Protection"},
      {"x-frame-options", "X-Frame-Options", "X-Frame-Options"},
      {"X-FRAME-OPTIONS", "X-Frame-Options", "X-Frame-Options"},
      {"X-1a", "X-1a", "X-1a"},
      {"x-1A", "X-1a", "X-1a"},
      {"content-md5", "Content-Md5", "Content-Md5"},
      {"-a", "-A", "-A"},
      {"a--b", "A--B", "A--B"},
      {"Bad Name", "Bad Name", "Bad name"},           // a blank: unchanged
      {"bad:name", "bad:name", "Bad:name"},           // a colon: unchanged
      {"caf\xc3\xa9", "caf\xc3\xa9", "Caf\xc3\xa9"},  // a byte above 127: unchanged
      {"", "", ""},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(canonical_header_name(k.in), k.out) << k.in;
    EXPECT_EQ(is_canonical_header_name(k.in), std::string_view(k.in) == k.out) << k.in;
    std::string s = k.in;
    canonicalise_header_name(s);
    EXPECT_EQ(s, k.in_place) << k.in;
  }
}

}  // namespace
}  // namespace sorvel
