// The head's decisions without a socket: framing, the server's own fields,
// the handler's fields left out, and keep-alive, before and after the fate of
// an unread request body.
#include "head_plan.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvel::http::detail {
namespace {

// Feeds plain structs to plan_head, drops_body and settle_connection and compares the outcome with
// a table, one row per situation. plan_head makes a plan from the request, the handler's fields
// and the state of the response; drops_body then tells from that plan whether the unread body goes
// first; settle_connection finishes the same plan with what came of the drop. A row's want is the
// plan after the last step, and two plans are compared as the text that shown makes of them. The
// constants are bits of left_out, joined with |.
constexpr uint8_t kCL = kContentLengthField, kTE = kTransferEncodingField, kConn = kConnectionField,
                  kCT = kContentTypeField;

// One row: asked, facts and now go into plan_head, drops is checked against drops_body, and drop
// goes into settle_connection. The rows use designated initializers, so a field that a row doesn't
// name keeps its default and, in want, is still compared.
struct Case {
  const char* name;
  Asked asked;
  HeaderFacts facts;
  HeadMoment now;
  BodyDrop drop;  // what dropping the body came to, when it is dropped
  bool drops;     // the body is dropped before the head goes out
  HeadPlan want;
};

// Turns a plan into one line, so that a mismatch reads as words rather than bytes. The comparison
// sees only what is printed here: a new field of HeadPlan has to be added, or a wrong value in it
// passes unnoticed. The length is printed even when it isn't to be written, and left_out appears
// as the decimal sum of its bits.
std::string shown(const HeadPlan& p) {
  return "length " + std::to_string(p.length) + (p.write_length ? " written" : "") + (p.chunked ? ", chunked" : "") +
         (p.close ? ", close" : "") + (p.sniff ? ", sniff" : "") + ", left out " + std::to_string(p.left_out) +
         ", Connection \"" + std::string(p.connection) + "\"";
}

TEST(HeadPlan, Decisions) {
  const HeaderFacts none;
  // With handler_done, a first block of 539 bytes is the whole body, so 539 becomes the length;
  // 2048 bytes without it leave the end open, which means chunked on 1.1 and reading up to the
  // close on 1.0. An empty Asked stands for a 1.0 request that keeps the connection. On 1.0 a
  // failed read closes without a Connection line, while a body given up writes "close" there too.
  const Case cases[] = {
      {"1.1, the whole body at hand",
       {.at_least_11 = true},
       none,
       {.status = 200, .handler_done = true, .first_block = 539},
       BodyDrop::none,
       false,
       {.length = 539, .write_length = true, .sniff = true, .left_out = kTE}},
      {"1.1, more than the buffer and no length",
       {.at_least_11 = true},
       {.content_type = true},
       {.status = 200, .first_block = 2048},
       BodyDrop::none,
       false,
       {.chunked = true, .left_out = kCL}},
      {"1.1, the handler's own length",
       {.at_least_11 = true},
       {.content_length = true, .content_type = true, .length = 5000},
       {.status = 200, .announced = 5000, .first_block = 2048},
       BodyDrop::none,
       false,
       {.length = 5000, .left_out = kTE}},
      {"1.1, the handler's chunked coding gives way to the server's",
       {.at_least_11 = true},
       {.transfer_encoding = true, .transfer_chunked = true},
       {.status = 200, .first_block = 2048},
       BodyDrop::none,
       false,
       {.chunked = true, .left_out = kTE | kCL}},
      {"1.0 keep-alive with a known length",
       {},
       none,
       {.status = 200, .handler_done = true, .first_block = 10},
       BodyDrop::none,
       false,
       {.length = 10, .write_length = true, .sniff = true, .left_out = kTE, .connection = "keep-alive"}},
      {"1.0 keep-alive, the handler's Connection stands",
       {},
       {.connection = true},
       {.status = 200, .handler_done = true, .first_block = 10},
       BodyDrop::none,
       false,
       {.length = 10, .write_length = true, .sniff = true, .left_out = kTE}},
      {"1.0 up to the close",
       {.close = true},
       {.content_type = true},
       {.status = 200, .first_block = 2048},
       BodyDrop::none,
       false,
       {.close = true, .left_out = kTE | kConn}},
      {"304 leaves the content fields out",
       {.at_least_11 = true},
       none,
       {.status = 304, .handler_done = true},
       BodyDrop::none,
       false,
       {.left_out = kCT | kCL | kTE}},
      {"204 leaves the length out",
       {.at_least_11 = true},
       none,
       {.status = 204, .handler_done = true},
       BodyDrop::none,
       false,
       {.left_out = kCL | kTE}},
      {"HEAD with nothing written gets no length",
       {.head = true, .at_least_11 = true},
       none,
       {.status = 200, .handler_done = true},
       BodyDrop::none,
       false,
       {.left_out = kTE}},
      {"close requested, the handler's close stands",
       {.at_least_11 = true, .close = true},
       {.content_type = true, .connection = true, .connection_is_close = true, .connection_has_close = true},
       {.status = 200, .handler_done = true, .first_block = 5},
       BodyDrop::none,
       false,
       {.length = 5, .write_length = true, .close = true, .left_out = kTE}},
      {"close requested, the handler's keep-alive replaced",
       {.at_least_11 = true, .close = true},
       {.content_type = true, .connection = true},
       {.status = 200, .handler_done = true, .first_block = 5},
       BodyDrop::none,
       false,
       {.length = 5, .write_length = true, .close = true, .left_out = kTE | kConn, .connection = "close"}},
      {"a body given up on 1.0: close on every version",
       {.has_body = true},
       {.content_type = true},
       {.status = 200, .handler_done = true, .first_block = 5},
       BodyDrop::given_up,
       true,
       {.length = 5, .write_length = true, .close = true, .left_out = kTE | kConn, .connection = "close"}},
      {"a body given up replaces the handler's close",
       {.at_least_11 = true, .has_body = true},
       {.content_type = true, .connection = true, .connection_has_close = true},
       {.status = 200, .handler_done = true, .first_block = 5},
       BodyDrop::given_up,
       true,
       {.length = 5, .write_length = true, .close = true, .left_out = kTE | kConn, .connection = "close"}},
      {"1.0 keep-alive and a body that fails to read: no keep-alive",
       {.has_body = true},
       {.content_type = true},
       {.status = 200, .handler_done = true, .first_block = 5},
       BodyDrop::failed,
       true,
       {.length = 5, .write_length = true, .close = true, .left_out = kTE | kConn}},
      {"a body that fails to read",
       {.at_least_11 = true, .has_body = true},
       {.content_type = true},
       {.status = 200, .handler_done = true, .first_block = 5},
       BodyDrop::failed,
       true,
       {.length = 5, .write_length = true, .close = true, .left_out = kTE | kConn, .connection = "close"}},
      {"expecting, the body unread: nothing dropped, the connection closes",
       {.at_least_11 = true, .expecting = true, .has_body = true},
       {.content_type = true},
       {.status = 200, .handler_done = true, .first_block = 5},
       BodyDrop::none,
       false,
       {.length = 5, .write_length = true, .close = true, .left_out = kTE | kConn, .connection = "close"}},
  };
  for (const Case& c : cases) {
    HeadPlan plan = plan_head(c.asked, c.facts, c.now);
    // Asked between the two steps, on the plan as plan_head left it. Of the rows with a body, the
    // expecting one alone answers false, and its plan must close all the same.
    EXPECT_EQ(drops_body(plan, c.asked), c.drops) << c.name;
    // Changes the plan in place and runs for every row, with BodyDrop::none where nothing was
    // dropped.
    settle_connection(plan, c.asked, c.facts, c.drop);
    EXPECT_EQ(shown(plan), shown(c.want)) << c.name;
  }
}

}  // namespace
}  // namespace sorvel::http::detail
