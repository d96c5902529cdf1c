// Range header parsing: the accepted forms, clamping, the two failures, the
// pieces that select no byte, and hostile values.
#include "sorvel/fileserver/range.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvel::fileserver {
namespace {

// The ranges in want are start and length, not first and last byte: "bytes=2-100" of 10 bytes is
// clamped to byte 9 and becomes {2, 8}. Rows that expect an error expect an empty list with it.
struct Case {
  std::string header;
  int64_t size;
  RangeError error;
  std::vector<ByteRange> want;
};

TEST(Range, Table) {
  // Mind the short names: none stands for no_overlap here, while RangeError::none, the success
  // value, is called ok.
  const RangeError ok = RangeError::none, bad = RangeError::invalid, none = RangeError::no_overlap;
  const Case cases[] = {
      {"bytes=0-4", 10, ok, {{0, 5}}},
      {"bytes=-3", 10, ok, {{7, 3}}},
      {"bytes=5-", 10, ok, {{5, 5}}},
      {"bytes=2-100", 10, ok, {{2, 8}}},
      {"bytes=9-9", 10, ok, {{9, 1}}},
      {"bytes=-100", 10, ok, {{0, 10}}},
      {"bytes=0-0,-1", 10, ok, {{0, 1}, {9, 1}}},
      {"bytes=0-9,0-9", 10, ok, {{0, 10}, {0, 10}}},
      {"bytes=3-5,1-4", 10, ok, {{3, 3}, {1, 4}}},
      {"bytes= 1 - 2 ,\t,3-4\r\n", 10, ok, {{1, 2}, {3, 2}}},
      {"bytes=", 10, ok, {}},
      {"bytes=,,", 10, ok, {}},
      {"bytes=+1-+2", 10, ok, {{1, 2}}},
      {"bytes=-+2", 10, ok, {{8, 2}}},
      // Not overlapping: every piece starts at or after the end.
      {"bytes=10-", 10, none, {}},
      {"bytes=10-20,11-", 10, none, {}},
      {"bytes=10-,0-0", 10, ok, {{0, 1}}},
      {"bytes=0-", 0, none, {}},
      // Suffixes that select no byte count as not overlapping.
      {"bytes=-0", 10, none, {}},
      {"bytes=-5", 0, none, {}},
      {"bytes=-0,2-3", 10, ok, {{2, 2}}},
      // Malformed.
      {"items=0-1", 10, bad, {}},
      {"Bytes=0-1", 10, bad, {}},
      {" bytes=0-1", 10, bad, {}},
      {"", 10, bad, {}},
      {"bytes=a-b", 10, bad, {}},
      {"bytes=5-2", 10, bad, {}},
      {"bytes=0", 10, bad, {}},
      {"bytes=-", 10, bad, {}},
      {"bytes=--1", 10, bad, {}},
      {"bytes=-1-", 10, bad, {}},
      {"bytes=-1-2", 10, bad, {}},
      {"bytes=1-2-3", 10, bad, {}},
      {"bytes=0x1-2", 10, bad, {}},
      {"bytes=1 2-3", 10, bad, {}},
      {"bytes=0-1,x", 10, bad, {}},
      {"bytes=10-,a", 10, bad, {}},  // a later malformed piece wins over not overlapping
      // Numbers beyond 64 bits, negative starts.
      {"bytes=9223372036854775807-", 10, none, {}},
      {"bytes=9223372036854775808-", 10, bad, {}},
      {"bytes=0-9223372036854775807", 10, ok, {{0, 10}}},
      {"bytes=0-99999999999999999999", 10, bad, {}},
      {"bytes=-9223372036854775807", 10, ok, {{0, 10}}},
      {"bytes=-9223372036854775808", 10, bad, {}},
      {"bytes=-1-5", 10, bad, {}},
      {"bytes=+-1-5", 10, bad, {}},
  };
  for (const Case& c : cases) {
    // The header is printed escaped, as some rows hold tabs and line ends; the size is added
    // because it decides the outcome as much as the header does.
    SCOPED_TRACE(testing::PrintToString(c.header) + " size " + std::to_string(c.size));
    RangeParse got = parse_range(c.header, c.size);
    EXPECT_EQ(got.error, c.error);
    // Order counts in this comparison: pieces stay as the client listed them, neither sorted nor
    // merged, so "bytes=3-5,1-4" gives {3, 3} and then {1, 4}.
    EXPECT_EQ(got.ranges, c.want);
  }
}

TEST(Range, ErrorTexts) {
  EXPECT_EQ(range_error_text(RangeError::invalid), "invalid range");
  EXPECT_EQ(range_error_text(RangeError::no_overlap), "invalid range: failed to overlap");
}

TEST(Range, ThousandsOfPieces) {
  std::string h = "bytes=";
  // The last piece leaves a trailing comma. The empty piece after it is skipped, so the count
  // below is exactly 5000.
  for (int i = 0; i < 5000; ++i) h += std::to_string(i) + "-" + std::to_string(i) + ",";
  RangeParse got = parse_range(h, 100000);
  ASSERT_EQ(got.error, RangeError::none);
  ASSERT_EQ(got.ranges.size(), 5000u);
  EXPECT_EQ(got.ranges.back(), (ByteRange{4999, 1}));
  EXPECT_FALSE(ranges_exceed(got.ranges, 100000));
  // 5000 pieces of one byte add up to 5000, one more than this size.
  EXPECT_TRUE(ranges_exceed(got.ranges, 4999));
}

// ranges_exceed asks whether the lengths add up to more than the size. A plain int64_t sum of the
// three big lengths would overflow, which is undefined for signed integers. A sum equal to the
// size does not exceed it: 5 + 5 against 10 is false, 10 + 1 is true.
TEST(Range, SumOverSize) {
  const int64_t big = INT64_MAX;
  std::vector<ByteRange> r = {{0, big}, {0, big}, {0, big}};  // the sum would overflow
  EXPECT_TRUE(ranges_exceed(r, big));
  EXPECT_FALSE(ranges_exceed(std::vector<ByteRange>{{0, 5}, {5, 5}}, 10));
  EXPECT_TRUE(ranges_exceed(std::vector<ByteRange>{{0, 10}, {0, 1}}, 10));
}

TEST(Range, ContentRange) {
  // The last byte written is start + length - 1, here 0 + 5 - 1 = 4.
  EXPECT_EQ(content_range({0, 5}, 10), "bytes 0-4/10");
  EXPECT_EQ(content_range({9, 1}, 10), "bytes 9-9/10");
}

}  // namespace
}  // namespace sorvel::fileserver
