/*
 * Tracks how much of a request body remains, by decoder state when chunked and by countdown
 * otherwise; start must reset it before each request's first take.
 */
#include "request_body.h"

#include <algorithm>

namespace sorvel::http::detail {

void RequestBody::start(BodyKind kind, int64_t declared_length) {
  chunks_.reset();
  chunked_ = kind == BodyKind::chunked;
  done_ = kind == BodyKind::none;
  left_ = kind == BodyKind::length ? declared_length : 0;
  closed_ = given_up_ = false;
}

RequestBody::Taken RequestBody::take(std::string_view in, int64_t max) {
  if (done_) return {};
  if (chunked_) {
    ChunkStep s = chunks_.step(in, static_cast<uint64_t>(max));
    if (s.status == ChunkStatus::done) done_ = true;
    return Taken{s.consumed, static_cast<int64_t>(s.data.size()), s.status == ChunkStatus::failed};
  }
  // With 10 bytes left, 4 in the input and max 8, this takes 4 and leaves 6.
  int64_t n = std::min({left_, static_cast<int64_t>(in.size()), max});
  left_ -= n;
  if (left_ == 0) done_ = true;
  return Taken{static_cast<size_t>(n), n, false};
}

}  // namespace sorvel::http::detail
