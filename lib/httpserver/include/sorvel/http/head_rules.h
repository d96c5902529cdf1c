// What a tokenised request head means: its host, the Pragma rule, close
// requested, the body's framing, and the checks of the version, the Host
// field and the header names, in that order, so that a head that fails
// several gets the reply of the first. Runs once the head parser is done.
#pragma once

#include <cstdint>

#include "sorvel/http/head_error.h"
#include "sorvel/http/request.h"

namespace sorvel::http {

// How the request's body is framed.
enum class BodyKind : uint8_t { none, length, chunked };

struct HeadMeaning {
  HeadFault fault = HeadFault::none;  // none: the head is accepted
  BodyKind body = BodyKind::none;
};

// Fills in the request's host, content_length and close, drops the fields
// the server takes over ("Host", "Transfer-Encoding", repeated or
// overridden "Content-Length") and adds "Cache-Control" for "Pragma".
HeadMeaning interpret_head(Request& req);

}  // namespace sorvel::http
