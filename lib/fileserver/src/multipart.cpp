/*
 * Builds the framing of a multipart byte-range answer: a random boundary, the head before each
 * part and the closing line. The total length is measured on the strings that part_head and
 * multipart_tail return, so a change to the framing carries into it.
 */
#include "sorvel/fileserver/multipart.h"

#include <sys/random.h>

#include <cerrno>

namespace sorvel::fileserver {

Error make_boundary(std::string& out) {
  unsigned char raw[kBoundaryLen / 2];
  size_t got = 0;
  while (got < sizeof raw) {
    // getrandom may return fewer bytes than asked or be interrupted, so the loop goes on until raw
    // is full.
    ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::syscall("getrandom", errno);
    }
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out.clear();
  for (unsigned char b : raw) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return {};
}

std::string part_head(size_t i, std::string_view boundary, ByteRange r, std::string_view type, int64_t size) {
  // The line break before a later boundary ends the previous part's data.
  std::string out = i == 0 ? "--" : "\r\n--";
  out.append(boundary);
  out += "\r\nContent-Range: ";
  out += content_range(r, size);
  out += "\r\nContent-Type: ";
  out.append(type);
  out += "\r\n\r\n";
  return out;
}

std::string multipart_tail(std::string_view boundary) { return "\r\n--" + std::string(boundary) + "--\r\n"; }

int64_t multipart_length(std::span<const ByteRange> ranges, std::string_view boundary, std::string_view type,
                         int64_t size) {
  int64_t total = static_cast<int64_t>(multipart_tail(boundary).size());
  for (size_t i = 0; i < ranges.size(); ++i)
    total += static_cast<int64_t>(part_head(i, boundary, ranges[i], type, size).size()) + ranges[i].length;
  return total;
}

}  // namespace sorvel::fileserver
