/*
 * Turns a Range header value into start and length pairs cut to a resource of n bytes, and formats
 * the matching Content-Range value. A piece that fails to parse discards the ranges gathered so
 * far, while one that starts past the end or is a suffix of no bytes is only skipped, and leads to
 * an error when no range is left.
 */
#include "sorvel/fileserver/range.h"

#include <limits>

#include "sorvel/base/text.h"

namespace sorvel::fileserver {
namespace {

std::string_view trim(std::string_view s) { return sorvel::trim(s, kHttpWhitespace); }

}  // namespace

std::string_view range_error_text(RangeError e) {
  switch (e) {
    case RangeError::invalid:
      return "invalid range";
    case RangeError::no_overlap:
      return "invalid range: failed to overlap";
    case RangeError::none:
      break;
  }
  return "";
}

bool parse_int64(std::string_view s, int64_t& out) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  // Accumulate as a negative number so that the minimum fits too.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    int d = c - '0';
    // Division rounds toward zero, which makes this the exact limit for v * 10 - d. With v at
    // -922337203685477580, a digit 8 reaches the minimum and passes, while 9 gives a limit of
    // -922337203685477579 and fails.
    if (v < (kMin + d) / 10) return false;
    v = v * 10 - d;
  }
  if (!neg) {
    // The minimum has no positive counterpart, so negating it would overflow.
    if (v == kMin) return false;
    v = -v;
  }
  out = v;
  return true;
}

RangeParse parse_range(std::string_view s, int64_t n) {
  RangeParse out;
  constexpr std::string_view kPrefix = "bytes=";
  auto fail = [&out] {
    out.ranges.clear();
    out.error = RangeError::invalid;
    return out;
  };
  if (s.substr(0, kPrefix.size()) != kPrefix) return fail();
  s.remove_prefix(kPrefix.size());
  bool skipped = false;
  while (true) {
    size_t comma = s.find(',');
    std::string_view piece = trim(s.substr(0, comma));
    if (!piece.empty()) {
      size_t dash = piece.find('-');
      if (dash == std::string_view::npos) return fail();
      std::string_view start = trim(piece.substr(0, dash));
      std::string_view end = trim(piece.substr(dash + 1));
      int64_t a = 0, b = 0;
      if (start.empty()) {
        // A minus sign is refused before parsing, which would read -0 as zero.
        if (end.empty() || end[0] == '-' || !parse_int64(end, b) || b < 0) return fail();
        // With n at 200, the suffix -50 gives start 150 and length 50, and -500 is cut to the
        // whole resource.
        if (b > n) b = n;
        if (b == 0) {
          skipped = true;  // a suffix that selects no byte
        } else {
          out.ranges.push_back({n - b, b});
        }
      } else {
        if (!parse_int64(start, a) || a < 0) return fail();
        if (a >= n) {
          skipped = true;
        } else if (end.empty()) {
          out.ranges.push_back({a, n - a});
        } else {
          if (!parse_int64(end, b) || a > b) return fail();
          // The end is inclusive: with n at 100, 90-500 becomes 90-99, a length of 10.
          if (b >= n) b = n - 1;
          out.ranges.push_back({a, b - a + 1});
        }
      }
    }
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  if (skipped && out.ranges.empty()) out.error = RangeError::no_overlap;
  return out;
}

bool ranges_exceed(std::span<const ByteRange> ranges, int64_t n) {
  int64_t sum = 0;
  for (const ByteRange& r : ranges) {
    // Compared before adding, so that the sum never overflows.
    if (r.length > n - sum) return true;
    sum += r.length;
  }
  return false;
}

std::string content_range(ByteRange r, int64_t n) {
  return "bytes " + std::to_string(r.start) + "-" + std::to_string(r.start + r.length - 1) + "/" + std::to_string(n);
}

}  // namespace sorvel::fileserver
