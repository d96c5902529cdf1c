/*
 * Decodes a chunked body, taking the framing byte by byte, so input may be split anywhere. Each
 * step either hands out a slice of chunk data or reads framing up to where data begins, the body
 * ends or the input runs out, so a body takes repeated calls. With enough max_data,
 * "5\r\nhello\r\n0\r\n\r\n" is taken in steps of 3, 5 and 7 bytes. Trailer fields are checked and
 * dropped.
 */
#include "sorvel/http/chunked.h"

#include <algorithm>

#include "server_limits.h"
#include "sorvel/base/byte_classes.h"
#include "sorvel/base/hex.h"

namespace sorvel::http {

namespace {

using detail::kChunkLineLimit;
using detail::kChunkOverheadLimit;

constexpr bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

}  // namespace

ChunkStep ChunkedDecoder::step(std::string_view in, uint64_t max_data) {
  switch (state_) {
    case State::data: {
      size_t n = static_cast<size_t>(std::min<uint64_t>({size_, in.size(), max_data}));
      size_ -= n;
      if (size_ == 0) state_ = State::data_cr;
      return ChunkStep{n, in.substr(0, n), ChunkStatus::more};
    }
    case State::done:
      return ChunkStep{0, {}, ChunkStatus::done};
    case State::failed:
      return fail(0);
    default:
      break;
  }
  for (size_t i = 0; i < in.size(); ++i) {
    if (!frame(static_cast<unsigned char>(in[i]))) return fail(i);
    // Stops right after the size line's LF, so that the data goes out as a slice of the input
    // instead of through frame.
    if (state_ == State::data) return ChunkStep{i + 1, {}, ChunkStatus::more};
    if (state_ == State::done) return ChunkStep{i + 1, {}, ChunkStatus::done};
  }
  return ChunkStep{in.size(), {}, ChunkStatus::more};
}

// Shared end of a size, name or value. The blank states accept no CR, so "5\r\n" passes while "5
// \r\n" fails.
bool ChunkedDecoder::after_item(unsigned char c, State blank) {
  if (is_blank(c)) {
    state_ = blank;
  } else if (c == ';') {
    state_ = State::ext_name_first;
  } else if (c == '\r') {
    state_ = State::size_lf;
  } else {
    return false;
  }
  return true;
}

// The size line is complete: its framing cost is weighed, then the data (or
// the trailer section after the last chunk) begins.
bool ChunkedDecoder::end_size_line() {
  excess_ += static_cast<int64_t>(line_) + 2;  // and the CRLF after the data
  // Each chunk earns 16 bytes plus twice its size, and what it costs beyond that adds up across
  // chunks: a 100-byte size line for one data byte leaves 102 - 18 = 84. Large sizes earn a fixed
  // amount, so that the doubling cannot overflow.
  int64_t justified = size_ > static_cast<uint64_t>(kChunkOverheadLimit) ? kChunkOverheadLimit * 4
                                                                         : 16 + 2 * static_cast<int64_t>(size_);
  // Clamped at zero, so cheap chunks build no credit for later ones.
  excess_ = std::max<int64_t>(excess_ - justified, 0);
  if (excess_ > kChunkOverheadLimit) return false;
  line_ = 0;
  state_ = size_ == 0 ? State::trailer_first : State::data;
  return true;
}

bool ChunkedDecoder::frame(unsigned char c) {
  // line_ restarts after a size line and after a chunk's data, but not between trailer fields, so
  // the limit covers the trailer section as a whole.
  if (++line_ > kChunkLineLimit) return false;
  switch (state_) {
    case State::size_first:
    case State::size: {
      int v = hex_value(static_cast<char>(c));
      if (v < 0) return state_ == State::size && after_item(c, State::ext_before_semi);
      if ((size_ >> 59) != 0) return false;  // a 64th bit: past 2^63 - 1
      // From the second chunk on, size_ starts at 0 here, because the data state is left only once
      // it has counted down to zero.
      size_ = size_ << 4 | static_cast<uint64_t>(v);
      state_ = State::size;
      return true;
    }
    case State::ext_before_semi:
      if (is_blank(c)) return true;
      if (c != ';') return false;
      state_ = State::ext_name_first;
      return true;
    case State::ext_name_first:
      if (is_blank(c)) return true;
      if (!is_token_char(c)) return false;
      state_ = State::ext_name;
      return true;
    case State::ext_name:
      if (is_token_char(c)) return true;
      if (c == '=') {
        state_ = State::ext_value_first;
        return true;
      }
      return after_item(c, State::ext_after_name);
    case State::ext_after_name:
      if (is_blank(c)) return true;
      if (c == '=') {
        state_ = State::ext_value_first;
      } else if (c == ';') {
        state_ = State::ext_name_first;
      } else {
        return false;
      }
      return true;
    case State::ext_value_first:
      if (is_blank(c)) return true;
      if (c == '"') {
        state_ = State::ext_quoted;
      } else if (is_token_char(c)) {
        state_ = State::ext_token;
      } else {
        return false;
      }
      return true;
    case State::ext_token:
      if (is_token_char(c)) return true;
      return after_item(c, State::ext_before_semi);
    // Quotes keep a ';' from starting a new extension, and the escape state keeps an escaped quote
    // from ending the value.
    case State::ext_quoted:
      if (c == '"') {
        state_ = State::ext_value_end;
      } else if (c == '\\') {
        state_ = State::ext_escape;
      } else if (!is_field_value_char(c)) {
        return false;
      }
      return true;
    case State::ext_escape:
      if (!is_field_value_char(c)) return false;
      state_ = State::ext_quoted;
      return true;
    case State::ext_value_end:
      return after_item(c, State::ext_before_semi);
    case State::size_lf:
      return c == '\n' && end_size_line();
    case State::data_cr:
      if (c != '\r') return false;
      state_ = State::data_lf;
      return true;
    case State::data_lf:
      if (c != '\n') return false;
      line_ = 0;
      state_ = State::size_first;
      return true;
    case State::trailer_first:
      if (c == '\r') {
        state_ = State::last_lf;
      } else if (is_token_char(c)) {
        state_ = State::trailer_name;
      } else {
        return false;
      }
      return true;
    case State::trailer_name:
      if (is_token_char(c)) return true;
      if (c != ':') return false;
      state_ = State::trailer_value;
      return true;
    case State::trailer_value:
      if (c == '\r') {
        state_ = State::trailer_lf;
        return true;
      }
      return is_field_value_char(c);
    case State::trailer_lf:
      if (c != '\n') return false;
      state_ = State::trailer_first;
      return true;
    case State::last_lf:
      if (c != '\n') return false;
      state_ = State::done;
      return true;
    // step deals with these itself and leaves its loop on reaching data or done, so no byte is
    // framed in them.
    case State::data:
    case State::done:
    case State::failed:
      break;
  }
  return false;
}

}  // namespace sorvel::http
