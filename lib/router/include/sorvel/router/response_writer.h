// The request's response writer: holds the status until the first body byte
// or an explicit commit, then hands status and headers to the HTTP response
// exactly once; counts the body bytes.
#pragma once

#include <cstdint>

#include "sorvel/http/response.h"

namespace sorvel::router {

class ResponseWriter final : public http::Response {
 public:
  // Binds to this request's HTTP response: byte count -1, held status 200.
  void reset(http::Response* resp);

  http::HeaderSet& header() override { return resp_->header(); }
  // Set status: ignores codes <= 0 and the held one; after the commit prints
  // the debug warning and keeps the status.
  void write_header(int code) override;
  http::WriteResult write(std::string_view bytes) override;
  http::WriteResult write_file(int fd, int64_t offset, int64_t len) override;

  void commit();
  int status() const { return static_cast<int>(status_); }
  int64_t size() const { return size_; }
  bool written() const { return size_ != -1; }
  // Sets the held status without the rules of write_header (not-found answer).
  void set_held_status(int code) { status_ = code; }

 private:
  http::Response* resp_ = nullptr;
  int64_t size_ = -1;
  int64_t status_ = 200;
};

}  // namespace sorvel::router
