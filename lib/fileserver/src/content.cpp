/*
 * Turns an open file into a complete answer. serve_content settles the conditions first, then the
 * content type, then the ranges, and only then writes status and body, so that a failure on the
 * way can still become an error answer. Sniffing and seeking move the position of the shared
 * descriptor, which is why the order of reads and seeks matters.
 */
#include "sorvel/fileserver/content.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "sorvel/base/clock.h"
#include "sorvel/base/sniff.h"
#include "sorvel/fileserver/answers.h"
#include "sorvel/fileserver/conditions.h"
#include "sorvel/fileserver/mime_table.h"
#include "sorvel/fileserver/multipart.h"
#include "sorvel/fileserver/range.h"

namespace sorvel::fileserver {
namespace {

// The last dot decides: "a.tar.gz" gives ".gz", and ".profile" is all extension.
std::string_view extension_of(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// Up to kSniffLen bytes from the current position; a read failure just ends
// what was read.
size_t read_head(int fd, char* buf) {
  // A read may return less than asked for, so reading goes on until the buffer is full or the file
  // ends.
  size_t got = 0;
  while (got < kSniffLen) {
    ssize_t n = ::read(fd, buf + got, kSniffLen - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

void set_decimal(http::Response& w, std::string_view name, int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  w.header().set(name, std::string_view(buf, static_cast<size_t>(end - buf)));
}

}  // namespace

void set_last_modified(http::Response& w, ModTime m) {
  if (!m.usable()) return;
  char buf[kHttpDateLen];
  format_http_date(m.sec, buf);
  w.header().set("Last-Modified", std::string_view(buf, kHttpDateLen));
}

void serve_content(http::Response& w, const FileRequest& r, std::string_view name, int64_t size, ModTime mtime,
                   const File& f) {
  // Set before the conditions are checked so that a 304 or 412 carries it too; error_answer
  // removes it again.
  set_last_modified(w, mtime);

  Conditions cond = check_conditions(*r.header, mtime);
  if (cond.verdict == Verdict::precondition_failed) {
    w.write_header(412);
    return;
  }
  if (cond.verdict == Verdict::not_modified) {
    not_modified(w);
    return;
  }

  std::string type(content_type_by_extension(extension_of(name)));
  if (type.empty()) {
    char head[kSniffLen];
    size_t n = read_head(f.fd(), head);
    type = sniff_content_type(std::string_view(head, n));
    // Sniffing consumed the head of the file, so the position goes back to the start before the
    // content is sent.
    if (::lseek(f.fd(), 0, SEEK_SET) < 0) {
      error_answer(w, "seeker can't seek", 500);
      return;
    }
  }
  w.header().set("Content-Type", type);

  if (size < 0) {
    error_answer(w, "negative content size computed", 500);
    return;
  }
  std::vector<ByteRange> ranges;
  if (!cond.range.empty()) {
    RangeParse parsed = parse_range(cond.range, size);
    if (parsed.error == RangeError::no_overlap && size != 0) {
      w.header().set("Content-Range", "bytes */" + std::to_string(size));
      error_answer(w, range_error_text(parsed.error), 416);
      return;
    }
    if (parsed.error == RangeError::invalid) {
      error_answer(w, range_error_text(parsed.error), 416);
      return;
    }
    // Ranges that add up to more than the file are ignored and the whole file goes out with 200:
    // for 100 bytes, "0-99,0-99" asks for 200.
    if (!ranges_exceed(parsed.ranges, size)) ranges = std::move(parsed.ranges);
  }

  int code = 200;
  int64_t start = 0;
  int64_t length = size;
  std::string boundary;
  if (ranges.size() == 1) {
    start = ranges[0].start;
    length = ranges[0].length;
    if (::lseek(f.fd(), start, SEEK_SET) < 0) {
      error_answer(w, "seek: " + std::string(std::strerror(errno)), 416);
      return;
    }
    code = 206;
    w.header().set("Content-Range", content_range(ranges[0], size));
  } else if (ranges.size() > 1) {
    if (Error err = make_boundary(boundary)) {
      error_answer(w, "500 Internal Server Error", 500);
      return;
    }
    code = 206;
    // The length is announced before the body is written, so write_multipart must get the same
    // ranges, boundary, type and size. The file's own type stays in type for the part heads, while
    // the header now names the multipart type.
    length = multipart_length(ranges, boundary, type, size);
    w.header().set("Content-Type", "multipart/byteranges; boundary=" + boundary);
  }

  w.header().set("Accept-Ranges", "bytes");
  set_decimal(w, "Content-Length", length);
  w.write_header(code);
  if (r.method == "HEAD") return;

  if (ranges.size() > 1) {
    write_multipart(w, f.fd(), ranges, boundary, type, size);
  } else if (length > 0) {
    w.write_file(f.fd(), start, length);
  }
}

}  // namespace sorvel::fileserver
