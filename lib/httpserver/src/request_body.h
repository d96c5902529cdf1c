// The request body on the wire: its framing (none, a declared length or
// chunked), how much of it is still unread, and what the server did with it
// after the answer. A value in the working set, started for each request;
// its bytes come from the connection's input buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sorvel/http/chunked.h"
#include "sorvel/http/head_rules.h"

namespace sorvel::http::detail {

class RequestBody {
 public:
  // What take found at the start of the input.
  struct Taken {
    size_t consumed = 0;  // input bytes that belong to the body, framing included
    int64_t data = 0;     // body data among them
    bool failed = false;  // a chunked body that is malformed there
  };

  // The body of a new request, declared_length bytes long for BodyKind::length.
  void start(BodyKind kind, int64_t declared_length);
  // Read to its end.
  bool done() const { return done_; }
  bool chunked() const { return chunked_; }
  // Declared bytes not yet read; -1 when the end is not known (chunked).
  int64_t unread() const { return done_ ? 0 : chunked_ ? -1 : left_; }
  // Takes the body's bytes from the start of in, at most max data bytes.
  Taken take(std::string_view in, int64_t max);

  // The close after the answer, which happens once: false when it already has.
  bool close() {
    if (closed_) return false;
    closed_ = true;
    return true;
  }
  // The rest is not read: the connection ends, with a lingering close.
  void give_up() { given_up_ = true; }
  bool given_up() const { return given_up_; }

 private:
  ChunkedDecoder chunks_;
  int64_t left_ = 0;  // declared bytes not yet read
  bool chunked_ = false;
  bool done_ = true;
  bool closed_ = false;
  bool given_up_ = false;
};

}  // namespace sorvel::http::detail
