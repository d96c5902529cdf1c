// The HTTP response of one request as it goes on the wire: the 2,048-byte
// body buffer, the header snapshot taken at write_header, the head rendered
// from the head plan (head_plan.h), the body in its framing, and whether the
// connection can carry the next request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "head_plan.h"
#include "header_snapshot.h"
#include "server_limits.h"
#include "sorvel/http/request.h"
#include "sorvel/http/response.h"
#include "wire.h"

namespace sorvel::http::detail {

class Envelope final : public Response {
 public:
  Envelope();
  // Starts the answer to req; expecting: the request waits for "100 Continue".
  void begin(Wire& wire, const Request& req, bool expecting);

  HeaderSet& header() override { return header_; }
  void write_header(int code) override;
  WriteResult write(std::string_view bytes) override;
  WriteResult write_file(int fd, int64_t offset, int64_t len) override;

  // After dispatch: the rest of the answer, flushed, and the body closed.
  void finish();
  // The request body is over a limit and is not read on: the connection
  // closes after the answer, lingering.
  void give_up_request_body();
  // The connection may carry the next request (after finish).
  bool reusable(bool body_given_up) const;
  // The answer gave up on the request body at a limit.
  bool request_body_given_up() const { return answer_.gave_up_body; }

 private:
  // The answer's state.
  struct Answer {
    int status = 0;          // 0 until set
    int64_t announced = -1;  // the announced length, -1 for none
    int64_t written = 0;     // body bytes the handler wrote
    bool handler_done = false;
    bool head_sent = false;
    bool chunked = false;
    bool close_after = false;   // the connection closes after the answer
    bool gave_up_body = false;  // the request body was given up at a limit
  };

  // Decides the head and renders it into head_, then queues it on the wire.
  void write_head(std::string_view first_block);
  // The same without queuing it.
  void prepare_head(std::string_view first_block);
  // Drops the request body that nobody read, within the limit.
  BodyDrop drop_unread_body();
  void render_head(const HeadPlan& plan, std::string_view first_block);
  bool body_write(std::string_view p);  // one block past the body buffer
  bool flush_body_buffer();
  WriteResult buffered_write(std::string_view p);
  WriteResult failed(size_t n) const { return WriteResult{n, wire_->write_error()}; }

  Wire* wire_ = nullptr;
  HeaderSet header_;
  HeaderSnapshot snapshot_;
  Asked asked_;
  Answer answer_;
  std::string head_;
  char body_[kBodyBuffer];
  size_t body_len_ = 0;
};

}  // namespace sorvel::http::detail
