// The Range request header: parsing against a size, and the Content-Range
// texts of the answers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sorvel::fileserver {

struct ByteRange {
  int64_t start = 0;
  int64_t length = 0;
  bool operator==(const ByteRange&) const = default;
};

enum class RangeError {
  none,
  invalid,     // "invalid range"
  no_overlap,  // "invalid range: failed to overlap"
};

struct RangeParse {
  std::vector<ByteRange> ranges;  // in header order, duplicates and overlaps kept
  RangeError error = RangeError::none;
};

// The text that goes with a failure.
std::string_view range_error_text(RangeError e);

// Parses a Range value against a size of n bytes. A piece that selects no
// byte (one starting at or after the end, a suffix of 0 bytes, any suffix of
// an empty file) is skipped as not overlapping.
RangeParse parse_range(std::string_view s, int64_t n);

// True when the lengths add up to more than n.
bool ranges_exceed(std::span<const ByteRange> ranges, int64_t n);

// "bytes <first>-<last>/<n>".
std::string content_range(ByteRange r, int64_t n);
// The same, appended to out.
void append_content_range(std::string& out, ByteRange r, int64_t n);
// Its length.
size_t content_range_length(ByteRange r, int64_t n);

}  // namespace sorvel::fileserver
