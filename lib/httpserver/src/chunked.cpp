/*
 * Decodes a chunked body piece by piece: each step looks at the bytes at hand and reports how many
 * to drop and which of them are body data. The caller owns the buffer and must remove the consumed
 * bytes before the next step. Size line, data and closing CRLF repeat until a zero size leads to
 * the trailer.
 */
#include "sorvel/http/chunked.h"

#include <algorithm>

namespace sorvel::http {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Framing overhead allowed before a body counts as abusive.
constexpr int64_t kMaxExcess = 16 * 1024;

}  // namespace

ChunkStep ChunkedDecoder::step(std::string_view in, uint64_t max_data) {
  switch (state_) {
    case State::size_line: {
      size_t lf = in.substr(0, kMaxLine).find('\n');
      if (lf == std::string_view::npos) {
        if (in.size() >= kMaxLine) return fail(0);
        return ChunkStep{};
      }
      if (lf + 1 >= kMaxLine) return fail(0);
      std::string_view line = in.substr(0, lf + 1);
      // The extra 2 stands for the CRLF that follows the chunk's data.
      excess_ += static_cast<int64_t>(line.size()) + 2;
      while (!line.empty() && is_space(line.back())) line.remove_suffix(1);
      line = line.substr(0, line.find(';'));  // chunk extensions are dropped
      // Sixteen hex digits fill 64 bits exactly, so the shifts below cannot overflow.
      if (line.empty() || line.size() > 16) return fail(lf + 1);
      uint64_t n = 0;
      for (char c : line) {
        int v = hex_value(c);
        if (v < 0) return fail(lf + 1);
        n = n << 4 | static_cast<uint64_t>(v);
      }
      // Each chunk earns 16 bytes plus twice its size, with a fixed amount for large sizes so that
      // the doubling cannot overflow. A 100-byte size line for one byte of data costs 102 and
      // earns 18, leaving 84; such chunks add up until the total passes 16384.
      int64_t justified = n > static_cast<uint64_t>(kMaxExcess) ? kMaxExcess * 4 : 16 + 2 * static_cast<int64_t>(n);
      excess_ = std::max<int64_t>(excess_ - justified, 0);
      if (excess_ > kMaxExcess) return fail(lf + 1);
      left_ = n;
      state_ = n == 0 ? State::trailer : State::data;
      return ChunkStep{lf + 1, {}, ChunkStatus::more};
    }
    case State::data: {
      size_t n = static_cast<size_t>(std::min<uint64_t>({left_, in.size(), max_data}));
      left_ -= n;
      if (left_ == 0) state_ = State::data_end;
      return ChunkStep{n, in.substr(0, n), ChunkStatus::more};
    }
    case State::data_end:
      if (in.size() < 2) return ChunkStep{};
      if (in[0] != '\r' || in[1] != '\n') return fail(0);
      state_ = State::size_line;
      return ChunkStep{2, {}, ChunkStatus::more};
    case State::trailer: {
      if (in.size() < 2) return ChunkStep{};
      if (in.starts_with("\r\n")) {
        state_ = State::done;
        return ChunkStep{2, {}, ChunkStatus::done};
      }
      size_t end = in.substr(0, kMaxLine).find("\r\n\r\n");
      if (end == std::string_view::npos) {
        if (in.size() >= kMaxLine) return fail(0);
        return ChunkStep{};
      }
      // Trailer fields are read and dropped; each line needs its colon.
      std::string_view fields = in.substr(0, end + 2);
      // The fields keep the last line's own CRLF, so each search for a line end succeeds.
      while (!fields.empty()) {
        size_t eol = fields.find("\r\n");
        std::string_view line = fields.substr(0, eol);
        if (line.empty() || line[0] == ' ' || line[0] == '\t' || line.find(':') == 0 ||
            line.find(':') == std::string_view::npos)
          return fail(0);
        fields.remove_prefix(eol + 2);
      }
      state_ = State::done;
      return ChunkStep{end + 4, {}, ChunkStatus::done};
    }
    case State::done:
      return ChunkStep{0, {}, ChunkStatus::done};
    case State::failed:
      break;
  }
  return fail(0);
}

}  // namespace sorvel::http
