#include "head_plan.h"

#include "sorvel/http/status.h"

namespace sorvel::http::detail {

HeadPlan plan_head(const Asked& asked, const HeaderFacts& facts, const HeadMoment& now) {
  HeadPlan plan;
  plan.length = now.announced;
  plan.close = now.closing;
  const bool allowed = body_allowed_for_status(now.status);

  // The server's Content-Length: the whole body is at hand and nothing else
  // frames it.
  if (now.handler_done && !facts.transfer_encoding && allowed && !facts.content_length &&
      (!asked.head || now.first_block > 0)) {
    plan.length = static_cast<int64_t>(now.first_block);
    plan.write_length = true;
  }
  const bool has_length = plan.length != -1;

  // Keep-alive. Close requested is the head rules': every Connection field
  // and the framing.
  if (!asked.at_least_11 && !asked.close && (asked.head || has_length || !allowed)) {
    if (!facts.connection) plan.connection = "keep-alive";
  } else if (!asked.at_least_11 || asked.close) {
    plan.close = true;
  }
  if (facts.connection_is_close) plan.close = true;
  if (asked.expecting && !now.body_read) plan.close = true;

  // Content-Type, and the fields a status without a body leaves out.
  if (allowed) {
    plan.sniff = !facts.content_encoding && !facts.content_type && !facts.transfer_encoding && now.first_block > 0;
  } else if (now.status == 304) {
    plan.left_out |= kContentTypeField | kContentLengthField | kTransferEncodingField;
  } else {
    plan.left_out |= kContentLengthField | kTransferEncodingField;
  }

  // Body framing.
  if (asked.head || !allowed || has_length) {
    plan.left_out |= kTransferEncodingField;
  } else if (asked.at_least_11) {
    plan.chunked = true;
    if (facts.transfer_chunked) plan.left_out |= kTransferEncodingField;  // the server writes its own
  } else {
    plan.close = true;  // up to the close
    plan.left_out |= kTransferEncodingField;
  }
  if (plan.chunked) plan.left_out |= kContentLengthField;  // a length that could not be read
  return plan;
}

void settle_connection(HeadPlan& plan, const Asked& asked, const HeaderFacts& facts, BodyDrop drop) {
  const bool given_up = drop == BodyDrop::given_up;
  if (given_up) {
    // "Connection: close" on every version, in place of the handler's.
    plan.close = true;
    plan.left_out |= kConnectionField;
    plan.connection = "close";
  } else if (drop == BodyDrop::failed) {
    plan.close = true;
  }
  if (plan.close && (given_up || !facts.connection_has_close)) {
    plan.left_out |= kConnectionField;
    // HTTP/1.1 is told; an HTTP/1.0 answer carries no Connection field then
    // (a keep-alive no longer holds), but for a body given up.
    if (asked.at_least_11) {
      plan.connection = "close";
    } else if (!given_up) {
      plan.connection = {};
    }
  }
}

}  // namespace sorvel::http::detail
