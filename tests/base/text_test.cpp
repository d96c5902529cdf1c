// Trimming the bytes of a set from both ends of a text.
#include "sorvel/base/text.h"

#include <gtest/gtest.h>

namespace sorvel {
namespace {

TEST(Text, Trim) {
  struct Case {
    std::string_view text, set, trimmed;
  } cases[] = {
      {"", kBlanks, ""},
      {" \t \t", kBlanks, ""},
      {"a", kBlanks, "a"},
      {" a", kBlanks, "a"},
      {"a\t", kBlanks, "a"},
      {" \ta b\t ", kBlanks, "a b"},
      {"\r\n x \r\n", kBlanks, "\r\n x \r\n"},
      {"\r\n x \r\n", kHttpWhitespace, "x"},
      {"\v\fx\v", kAsciiSpace, "x"},
      {" x ", "", " x "},
  };
  for (const Case& c : cases) EXPECT_EQ(trim(c.text, c.set), c.trimmed) << testing::PrintToString(c.text);
  static_assert(trim("  ok ", kBlanks) == "ok");
}

}  // namespace
}  // namespace sorvel
