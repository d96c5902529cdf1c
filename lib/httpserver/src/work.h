// What a connection borrows from its loop while it works on a request and
// gives back when it waits idle for the next one: the fiber stack, the input
// and output buffers, the request, the head parser and the response.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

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

inline constexpr size_t kFieldsReserved = 32;
// A pooled set keeps room for this many header fields; a head with more
// gives the extra room back when its set returns to the pool.
inline constexpr size_t kFieldsKept = 256;

struct Work {
  Work() : stack(kStackSize + kGuardSize, kGuardSize) { fresh_lists(); }
  // Before the set goes back to the pool: nothing of the last request stays
  // behind, and what one long head grew is handed back.
  void recycle() {
    in.reset();
    out_len = 0;
    if (req.header.fields().capacity() > kFieldsKept || req.transfer_encoding.capacity() > kFieldsKept) {
      fresh_lists();
    }
  }
  Mapping stack;
  InputBuffer in;
  char out[kOutputBuffer];
  size_t out_len = 0;
  Request req;
  HeadParser parser;
  Envelope env;
  ChunkedDecoder chunks;

 private:
  void fresh_lists() {
    std::vector<Field>().swap(req.header.fields());
    std::vector<std::string_view>().swap(req.transfer_encoding);
    req.header.fields().reserve(kFieldsReserved);
    req.transfer_encoding.reserve(1);
  }
};

}  // namespace sorvel::http::detail
