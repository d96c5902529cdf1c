// The HTTP response as handlers see it: a header set, a status set once, and
// body writes. The connection's envelope implements it; so does the router's
// response writer, which wraps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sorvel/base/error.h"
#include "sorvel/http/headers.h"

namespace sorvel::http {

struct WriteResult {
  size_t n = 0;
  Error err;
};

class Response {
 public:
  virtual ~Response() = default;
  // The same set on every call.
  virtual HeaderSet& header() = 0;
  // The first call fixes the status (and the header snapshot); later calls change nothing.
  virtual void write_header(int code) = 0;
  virtual WriteResult write(std::string_view bytes) = 0;
  // Writes len bytes of the open file fd starting at offset (the envelope may
  // send them without copying). A short read counts as an error.
  virtual WriteResult write_file(int fd, int64_t offset, int64_t len) = 0;
};

}  // namespace sorvel::http
