// The benchmarks' socket: a wire that keeps an answer's bytes in memory until
// the benchmark clears them, with a fixed date and no request body.
#pragma once

#include <string>
#include <string_view>

#include "wire.h"

namespace sorvel::bench {

class MemoryWire final : public http::detail::Wire {
 public:
  bool append(std::string_view b) override {
    out.append(b);
    return true;
  }
  bool flush() override { return true; }
  bool send(std::string_view first, std::string_view second) override {
    out.append(first);
    out.append(second);
    return true;
  }
  const Error& write_error() const override { return err; }
  http::WriteResult send_file(int, int64_t, int64_t) override { return {}; }
  std::string_view date() override { return "Sat, 26 Dec 2026 07:00:00 GMT"; }
  int64_t body_unread() const override { return 0; }
  bool body_done() const override { return true; }
  http::detail::Discarded discard_body(int64_t) override { return {}; }
  void close_body() override {}

  std::string out;
  Error err;
};

}  // namespace sorvel::bench
