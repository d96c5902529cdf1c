#include "sorvel/fileserver/range.h"

#include <algorithm>
#include <charconv>

#include "sorvel/base/number.h"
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
    // One pass over the piece finds its end and its first "-".
    size_t comma = 0, dash = std::string_view::npos;
    for (; comma < s.size() && s[comma] != ','; ++comma)
      if (s[comma] == '-' && dash == std::string_view::npos) dash = comma;
    std::string_view piece = trim(s.substr(0, comma));
    if (!piece.empty()) {
      if (dash == std::string_view::npos) return fail();
      std::string_view start = trim(s.substr(0, dash));
      std::string_view end = trim(s.substr(dash + 1, comma - dash - 1));
      int64_t a = 0, b = 0;
      if (start.empty()) {
        if (end.empty() || end[0] == '-' || !parse_int64(end, b) || b < 0) return fail();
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
          if (b >= n) b = n - 1;
          out.ranges.push_back({a, b - a + 1});
        }
      }
    }
    if (comma == s.size()) break;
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

namespace {

// Three numbers of at most 20 digits each, their separators and "bytes ".
constexpr size_t kContentRangeMax = 6 + 3 * 20 + 2;

// Writes the Content-Range text into buf; its length.
size_t format_content_range(char (&buf)[kContentRangeMax], ByteRange r, int64_t n) {
  char* const end = buf + sizeof buf;
  char* p = std::copy_n("bytes ", 6, buf);
  auto number = [&](int64_t v, char after) {
    p = std::to_chars(p, end, v).ptr;
    if (after != 0 && p != end) *p++ = after;
  };
  number(r.start, '-');
  number(r.start + r.length - 1, '/');
  number(n, 0);
  return static_cast<size_t>(p - buf);
}

}  // namespace

std::string content_range(ByteRange r, int64_t n) {
  std::string out;
  append_content_range(out, r, n);
  return out;
}

void append_content_range(std::string& out, ByteRange r, int64_t n) {
  char buf[kContentRangeMax];
  out.append(buf, format_content_range(buf, r, n));
}

size_t content_range_length(ByteRange r, int64_t n) {
  char buf[kContentRangeMax];
  return format_content_range(buf, r, n);
}

}  // namespace sorvel::fileserver
