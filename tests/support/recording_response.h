// A test double of the HTTP response: records the status and the header set
// as they stood at write_header, and every body byte.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

#include "sorvel/http/response.h"

namespace sorvel::testing {

class RecordingResponse final : public http::Response {
 public:
  http::HeaderSet& header() override { return headers_; }
  void write_header(int code) override {
    if (status != 0) return;
    status = code;
    committed = headers_;
  }
  http::WriteResult write(std::string_view bytes) override {
    if (status == 0) write_header(200);
    if (fail_writes) return {0, Error::net("write", "tcp", "", Error::syscall("write", EPIPE))};
    body.append(bytes);
    return {bytes.size(), {}};
  }
  http::WriteResult write_file(int fd, int64_t offset, int64_t len) override {
    if (status == 0) write_header(200);
    std::string buf(static_cast<size_t>(len), '\0');
    ssize_t n = ::pread(fd, buf.data(), buf.size(), offset);
    if (n < 0) return {0, Error::syscall("read", errno)};
    body.append(buf.data(), static_cast<size_t>(n));
    if (n < len) return {static_cast<size_t>(n), Error("unexpected EOF")};
    return {static_cast<size_t>(n), {}};
  }

  // The header value as committed, "" when absent.
  std::string committed_value(std::string_view name) const {
    std::optional<std::string_view> v = committed.get(name);
    return v ? std::string(*v) : std::string();
  }

  int status = 0;  // 0: not committed
  http::HeaderSet committed;
  std::string body;
  bool fail_writes = false;

 private:
  http::HeaderSet headers_;
};

}  // namespace sorvel::testing
