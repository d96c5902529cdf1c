// What an answer needs from its connection: the output buffer on the way to
// the socket, the cached date, and the request body still on the wire.
#pragma once

#include <cstdint>
#include <string_view>

#include "sorvel/base/error.h"
#include "sorvel/http/response.h"

namespace sorvel::http::detail {

struct Discarded {
  enum class End : uint8_t { eof, limit, error };
  int64_t n = 0;
  End end = End::eof;
};

class Wire {
 public:
  virtual ~Wire() = default;
  // Queues bytes for the socket (large ones may go out at once). False once
  // a write to the socket has failed; nothing more is sent then.
  virtual bool append(std::string_view bytes) = 0;
  // Sends everything queued.
  virtual bool flush() = 0;
  // Sends everything queued, then first and second, without copying the two
  // into the output buffer. False once a write to the socket has failed.
  virtual bool send(std::string_view first, std::string_view second) = 0;
  // The error of the failed socket write.
  virtual const Error& write_error() const = 0;
  // After a flush: len bytes of the file from offset, straight to the socket.
  virtual WriteResult send_file(int fd, int64_t offset, int64_t len) = 0;
  // "Mon, 02 Jan 2006 15:04:05 GMT", read now.
  virtual std::string_view date() = 0;

  // Declared body bytes not yet read; -1 when the end is not known (chunked).
  virtual int64_t body_unread() const = 0;
  // The body has been read to its end.
  virtual bool body_done() const = 0;
  // Reads and drops up to limit body bytes.
  virtual Discarded discard_body(int64_t limit) = 0;
  // After the answer: drops what remains of the body, within limits.
  virtual void close_body() = 0;
};

}  // namespace sorvel::http::detail
