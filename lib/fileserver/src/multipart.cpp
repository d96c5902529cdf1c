#include "sorvel/fileserver/multipart.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "sorvel/base/hex.h"

namespace sorvel::fileserver {

namespace {

// The pieces of the lines around the parts.
constexpr std::string_view kFirstOpening = "--";
constexpr std::string_view kNextOpening = "\r\n--";
constexpr std::string_view kRangeField = "\r\nContent-Range: ";
constexpr std::string_view kTypeField = "\r\nContent-Type: ";
constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::string_view kClosing = "--\r\n";

// Ranges that lie within this many bytes of a file are read with one call.
constexpr int64_t kSpan = 16 * 1024;
// Lines and range bytes are handed to the answer in blocks of about this size.
constexpr size_t kBlock = 16 * 1024;

// n bytes from offset; false on a failure or the end of the file first.
bool read_at(int fd, char* out, int64_t n, int64_t offset) {
  while (n > 0) {
    ssize_t r = ::pread(fd, out, static_cast<size_t>(n), offset);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    out += r;
    n -= r;
    offset += r;
  }
  return true;
}

}  // namespace

Error make_boundary(std::string& out) {
  unsigned char raw[kBoundaryLen / 2];
  size_t got = 0;
  while (got < sizeof raw) {
    ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::syscall("getrandom", errno);
    }
    got += static_cast<size_t>(n);
  }
  out.clear();
  for (unsigned char b : raw) {
    out.push_back(kLowerHexDigits[b >> 4]);
    out.push_back(kLowerHexDigits[b & 15]);
  }
  return {};
}

void append_part_head(std::string& out, size_t i, std::string_view boundary, ByteRange r, std::string_view type,
                      int64_t size) {
  out += i == 0 ? kFirstOpening : kNextOpening;
  out += boundary;
  out += kRangeField;
  append_content_range(out, r, size);
  out += kTypeField;
  out += type;
  out += kHeadEnd;
}

void append_multipart_tail(std::string& out, std::string_view boundary) {
  out += kNextOpening;
  out += boundary;
  out += kClosing;
}

int64_t multipart_length(std::span<const ByteRange> ranges, std::string_view boundary, std::string_view type,
                         int64_t size) {
  // Summed from the same pieces that the lines are made of, without making them.
  const size_t fixed = boundary.size() + kRangeField.size() + kTypeField.size() + type.size() + kHeadEnd.size();
  int64_t total = static_cast<int64_t>(kNextOpening.size() + boundary.size() + kClosing.size());
  for (size_t i = 0; i < ranges.size(); ++i) {
    const size_t opening = i == 0 ? kFirstOpening.size() : kNextOpening.size();
    total += static_cast<int64_t>(opening + fixed + content_range_length(ranges[i], size)) + ranges[i].length;
  }
  return total;
}

void write_multipart(http::Response& w, int fd, std::span<const ByteRange> ranges, std::string_view boundary,
                     std::string_view type, int64_t size) {
  std::string out;
  out.reserve(kBlock + kSpan);
  auto send = [&] {
    bool ok = out.empty() || !w.write(out).err;
    out.clear();
    return ok;
  };
  std::unique_ptr<char[]> span(new char[kSpan]);
  for (size_t i = 0; i < ranges.size();) {
    const ByteRange first = ranges[i];
    if (first.length > kSpan) {
      append_part_head(out, i, boundary, first, type, size);
      if (!send() || w.write_file(fd, first.start, first.length).err) return;
      ++i;
      continue;
    }
    // This range and the ones after it that lie within kSpan bytes of its start.
    const int64_t lo = first.start;
    int64_t hi = first.start + first.length;
    size_t end = i + 1;
    while (end < ranges.size() && ranges[end].start >= lo && ranges[end].start + ranges[end].length <= lo + kSpan) {
      hi = std::max(hi, ranges[end].start + ranges[end].length);
      ++end;
    }
    if (!read_at(fd, span.get(), hi - lo, lo)) {
      send();
      return;
    }
    for (; i < end; ++i) {
      append_part_head(out, i, boundary, ranges[i], type, size);
      out.append(span.get() + (ranges[i].start - lo), static_cast<size_t>(ranges[i].length));
      if (out.size() >= kBlock && !send()) return;
    }
  }
  append_multipart_tail(out, boundary);
  send();
}

}  // namespace sorvel::fileserver
