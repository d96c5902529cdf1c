// Decoding a chunked request body (RFC 9112, section 7.1): a pure state
// machine fed with the bytes as they arrive, handing out the body's data runs.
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
  // Longest chunk-size line and trailer section accepted.
  static constexpr size_t kMaxLine = 4096;

  void reset() { *this = ChunkedDecoder{}; }
  // Takes bytes from the start of in: a complete size line or trailer, or a
  // run of at most max_data data bytes. Call again with the rest; "more" with
  // nothing consumed means the next bytes are needed to go on.
  ChunkStep step(std::string_view in, uint64_t max_data = UINT64_MAX);
  bool finished() const { return state_ == State::done; }
  bool failed() const { return state_ == State::failed; }

 private:
  enum class State : uint8_t { size_line, data, data_end, trailer, done, failed };
  ChunkStep fail(size_t consumed) {
    state_ = State::failed;
    return ChunkStep{consumed, {}, ChunkStatus::failed};
  }

  State state_ = State::size_line;
  uint64_t left_ = 0;   // data bytes left in the current chunk
  int64_t excess_ = 0;  // framing bytes beyond what the data justifies
};

}  // namespace sorvel::http
