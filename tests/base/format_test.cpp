// printf into a string, below and above the size kept on the stack.
#include "sorvel/base/format.h"

#include <gtest/gtest.h>

namespace sorvel {
namespace {

TEST(Format, ShortAndLongTexts) {
  EXPECT_EQ(strprintf("Error #%02d: %s", 3, "boom"), "Error #03: boom");
  EXPECT_EQ(strprintf("%s", ""), "");
  const std::string long_text(5000, 'x');
  EXPECT_EQ(strprintf("<%s|%d>", long_text.c_str(), 7), "<" + long_text + "|7>");
}

}  // namespace
}  // namespace sorvel
