// What a connection borrows from its loop while it works on a request and
// gives back when it waits idle for the next one: the fiber stack, the input
// and output buffers, the request, the head parser and the response.
#pragma once

#include <cstddef>

#include "buffers.h"
#include "envelope.h"
#include "sorvel/http/chunked.h"
#include "sorvel/http/head_parser.h"
#include "sorvel/http/request.h"

namespace sorvel::http::detail {

#if defined(SORVEL_SANITIZE)
inline constexpr size_t kStackSize = 1024 * 1024;
#else
inline constexpr size_t kStackSize = 256 * 1024;
#endif
inline constexpr size_t kGuardSize = 4096;
inline constexpr size_t kOutputBuffer = 4096;

struct Work {
  Work() : stack(kStackSize + kGuardSize, kGuardSize) {
    req.header.fields().reserve(32);
    req.transfer_encoding.reserve(1);
  }
  Mapping stack;
  InputBuffer in;
  char out[kOutputBuffer];
  size_t out_len = 0;
  Request req;
  HeadParser parser;
  Envelope env;
  ChunkedDecoder chunks;
};

}  // namespace sorvel::http::detail
