// Hexadecimal digits: both cases read, the bytes next to the digit ranges
// refused, and the written digits read back as their values.
#include "sorvel/base/hex.h"

#include <gtest/gtest.h>

namespace sorvel {
namespace {

TEST(Hex, DigitValues) {
  struct Case {
    char c;
    int value;
  } cases[] = {
      {'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}, {'/', -1},
      {':', -1}, {'@', -1}, {'G', -1}, {'`', -1}, {'g', -1}, {' ', -1}, {'\xff', -1},
  };
  for (const Case& k : cases) EXPECT_EQ(hex_value(k.c), k.value) << k.c;
  for (int v = 0; v < 16; ++v) {
    EXPECT_EQ(hex_value(kUpperHexDigits[v]), v);
    EXPECT_EQ(hex_value(kLowerHexDigits[v]), v);
  }
}

}  // namespace
}  // namespace sorvel
