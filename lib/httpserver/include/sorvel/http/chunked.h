// Decoding a chunked request body (RFC 9112, section 7.1): a pure state
// machine fed with the bytes as they arrive, byte by byte for the framing, so
// that a malformed body is refused at its first byte that cannot belong to
// it; it hands out the body's data runs and keeps no line of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sorvel::http {

enum class ChunkStatus : uint8_t { more, done, failed };

struct ChunkStep {
  size_t consumed = 0;    // input bytes taken
  std::string_view data;  // body bytes found, a view into the input (may be empty)
  ChunkStatus status = ChunkStatus::more;
};

class ChunkedDecoder {
 public:
  void reset() { *this = ChunkedDecoder{}; }
  // Takes bytes from the start of in: framing up to the next data byte, the
  // end of the body or the end of in, or a run of at most max_data data
  // bytes. Call again with the rest; "more" with nothing consumed means the
  // next bytes are needed to go on. On "failed", consumed stops before the
  // byte that cannot belong to a chunked body.
  ChunkStep step(std::string_view in, uint64_t max_data = UINT64_MAX);
  bool finished() const { return state_ == State::done; }
  bool failed() const { return state_ == State::failed; }

 private:
  enum class State : uint8_t {
    size_first,       // the first hex digit of a chunk size
    size,             // more hex digits, or what follows the size
    ext_before_semi,  // blanks after an item: only more blanks or ";"
    ext_name_first,   // after ";": blanks, then the extension name
    ext_name,         // in the name
    ext_after_name,   // blanks after the name: "=" or ";" must come
    ext_value_first,  // after "=": blanks, then a token or a quoted string
    ext_token,        // in a token value
    ext_quoted,       // in a quoted string
    ext_escape,       // after a backslash in a quoted string
    ext_value_end,    // after the closing quote
    size_lf,          // the LF that ends the size line
    data,             // chunk data
    data_cr,          // the CRLF after chunk data
    data_lf,
    trailer_first,  // a trailer field's name, or the CR of the final CRLF
    trailer_name,
    trailer_value,
    trailer_lf,
    last_lf,  // the LF of the final CRLF
    done,
    failed,
  };
  ChunkStep fail(size_t consumed) {
    state_ = State::failed;
    return ChunkStep{consumed, {}, ChunkStatus::failed};
  }
  // Moves the framing on by one byte; false when c cannot come here.
  bool frame(unsigned char c);
  // What may follow a complete size or extension item; blank: the state a
  // blank leads to.
  bool after_item(unsigned char c, State blank);
  bool end_size_line();

  State state_ = State::size_first;
  uint64_t size_ = 0;   // the size being read, then the data bytes left
  size_t line_ = 0;     // bytes of the current size line or trailer section
  int64_t excess_ = 0;  // framing bytes beyond what the data justifies
};

}  // namespace sorvel::http
