// The decisions an answer's head takes as it goes out: the body's framing
// (a known length, chunked, or up to the close), which of the handler's
// fields are left out, the server's own Content-Length, Content-Type and
// Connection, and whether the connection closes after the answer. Pure: the
// envelope gathers what goes in, drops an unread request body in between,
// and renders the plan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "header_snapshot.h"

namespace sorvel::http::detail {

// What the request asks of its answer, fixed when the answer begins.
struct Asked {
  bool head = false;         // a HEAD request: no body goes out
  bool at_least_11 = false;  // HTTP/1.1 rules
  bool close = false;        // close requested
  bool expecting = false;    // the request waits for "100 Continue"
  bool has_body = false;     // a declared length other than 0
};

// The answer as its head goes out.
struct HeadMoment {
  int status = 200;
  int64_t announced = -1;     // the length read from the handler's Content-Length, -1 for none
  bool handler_done = false;  // the whole body is at hand
  bool closing = false;       // already set to close the connection
  bool body_read = false;     // the request body has been read to its end
  size_t first_block = 0;     // bytes of the first block of the body
};

struct HeadPlan {
  int64_t length = -1;               // the announced length, -1 for none
  bool write_length = false;         // the server writes Content-Length (length)
  bool chunked = false;              // the body goes out in chunks
  bool close = false;                // the connection closes after the answer
  bool sniff = false;                // the server writes a Content-Type sniffed from the first block
  uint8_t left_out = 0;              // the handler's fields left out (FieldBits)
  std::string_view connection = {};  // the server's Connection value, "" for none
};

// What became of an unread request body while the head waited.
enum class BodyDrop : uint8_t {
  none,      // nothing to drop, or dropped to its end
  given_up,  // over the limit: not read on
  failed,    // a read error or a malformed chunk
};

// Everything but the effect of dropping the request body.
HeadPlan plan_head(const Asked& asked, const HeaderFacts& facts, const HeadMoment& now);
// Whether an unread request body is to be dropped before the head goes out,
// so that the connection can carry the next request.
inline bool drops_body(const HeadPlan& plan, const Asked& asked) {
  return asked.has_body && !plan.close && !asked.expecting;
}
// The connection and its Connection field, once the request body's fate is
// known.
void settle_connection(HeadPlan& plan, const Asked& asked, const HeaderFacts& facts, BodyDrop drop);

}  // namespace sorvel::http::detail
