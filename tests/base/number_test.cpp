// Decimal integers: signs, leading zeros, both ends of the 64-bit range and
// the first values past them, and text that is not a number.
#include "sorvel/base/number.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace sorvel {
namespace {

TEST(Number, Int64) {
  struct {
    const char* s;
    bool ok;
    int64_t v;
  } cases[] = {{"0", true, 0},
               {"+7", true, 7},
               {"-7", true, -7},
               {"007", true, 7},
               {"-0", true, 0},
               {"9223372036854775807", true, INT64_MAX},
               {"-9223372036854775808", true, INT64_MIN},
               {"9223372036854775808", false, 0},
               {"-9223372036854775809", false, 0},
               {"", false, 0},
               {"+", false, 0},
               {"1_000", false, 0},
               {" 1", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s);
    int64_t v = 0;
    EXPECT_EQ(parse_int64(c.s, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.v);
    }
  }
}

}  // namespace
}  // namespace sorvel
