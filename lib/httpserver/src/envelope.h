// The HTTP response of one request as it goes on the wire: the 2,048-byte
// body buffer, the header snapshot taken at write_header, the head with the
// server's own fields, the body framing and the keep-alive decision.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  // A request body over a limit: the connection closes after the answer, lingering.
  void request_too_large();
  // The connection may carry the next request (after finish).
  bool reusable(bool body_closed_early) const;
  bool body_limit_hit() const { return body_limit_hit_; }
  int status() const { return status_; }

 private:
  enum LineClass : uint8_t { other = 0, content_length = 1, transfer_encoding = 2, connection = 4, content_type = 8 };
  struct Line {
    uint32_t begin, end;
    uint8_t cls;
  };

  void snapshot();
  void write_head(std::string_view first_block);
  bool body_write(std::string_view p);  // one block past the body buffer
  bool flush_body_buffer();
  WriteResult buffered_write(std::string_view p);
  WriteResult failed(size_t n) const { return WriteResult{n, wire_->write_error()}; }

  Wire* wire_ = nullptr;
  const Request* req_ = nullptr;
  HeaderSet header_;

  // Snapshot of the header set at write_header: sorted lines and what the
  // server's decisions read from it.
  std::string lines_;
  std::vector<Line> refs_;
  std::vector<uint16_t> order_;
  bool has_date_ = false, has_cl_ = false, has_ct_ = false, has_ce_ = false, has_conn_ = false;
  bool te_present_ = false, te_chunked_ = false;
  bool conn_is_close_ = false, conn_has_close_ = false;

  std::string head_;
  char body_[kBodyBuffer];
  size_t body_len_ = 0;

  int status_ = 0;
  int64_t content_length_ = -1;  // announced length
  int64_t written_ = 0;
  bool is_head_ = false, at_least_11_ = false;
  bool expecting_ = false;
  bool handler_done_ = false, head_sent_ = false, chunked_ = false;
  bool close_after_ = false, body_limit_hit_ = false;
};

}  // namespace sorvel::http::detail
