// What a connection borrows from its loop while it works on a request and
// gives back when it waits idle for the next one: the fiber stack, the input
// and output buffers, the request, the head parser, the response and the
// request body's state.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "buffers.h"
#include "envelope.h"
#include "request_body.h"
#include "server_limits.h"
#include "sorvel/http/head_parser.h"
#include "sorvel/http/request.h"

namespace sorvel::http::detail {

struct WorkingSet {
  WorkingSet() : stack(kStackSize + kGuardSize, kGuardSize) { fresh_lists(); }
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
  RequestBody body;

 private:
  void fresh_lists() {
    std::vector<Field>().swap(req.header.fields());
    std::vector<std::string_view>().swap(req.transfer_encoding);
    req.header.fields().reserve(kFieldsReserved);
    req.transfer_encoding.reserve(1);
  }
};

}  // namespace sorvel::http::detail
