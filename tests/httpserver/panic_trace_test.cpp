// The trace under "http: panic serving": every frame of the connection's
// fiber from the function that raised the failure outwards, cut only at
// 65,536 bytes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "harness.h"
#include "sorvel/base/console.h"

using namespace sorvel;
using namespace sorvel::testing;

namespace {

int g_throw_line = 0;
int g_call_line = 0;

__attribute__((noinline)) int recurse(int depth) {
  g_throw_line = __LINE__ + 1;
  if (depth == 0) throw std::runtime_error("deep failure");
  g_call_line = __LINE__ + 1;
  int r = recurse(depth - 1);
  asm volatile("");  // keeps the call from becoming a tail call
  return r + 1;
}

// The trace that follows the panic line after a failure raised depth calls deep.
std::string panic_trace(int depth) {
  FnHandler h([depth](http::Request&, http::Response&) { recurse(depth); });
  std::string err;
  capture_stderr_for_testing(&err);
  {
    TestServer s(h);
    Client c(s.port());
    c.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
    c.read_all();
  }
  capture_stderr_for_testing(nullptr);
  const std::string head = ": deep failure\n";
  size_t at = err.find(head);
  return at == std::string::npos ? std::string() : err.substr(at + head.size());
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string frame_of(int line) { return "panic_trace_test.cpp:" + std::to_string(line) + " ("; }

TEST(PanicTrace, EveryFrameOfTheFiber) {
  std::string trace = panic_trace(200);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.find(frame_of(g_throw_line)), trace.find("panic_trace_test.cpp")) << trace;
  EXPECT_EQ(count(trace, frame_of(g_throw_line)), 1u);
  EXPECT_EQ(count(trace, frame_of(g_call_line)), 200u);
  // Beyond the handler: the connection's own frames, out to the fiber's entry.
  size_t last_call = trace.rfind(frame_of(g_call_line));
  EXPECT_NE(trace.find("connection.cpp:", last_call), std::string::npos) << trace.substr(last_call);
}

TEST(PanicTrace, CutAt64KiB) {
  // About 60 bytes a frame: 2,000 frames make well over 64 KiB.
  std::string trace = panic_trace(2000);
  EXPECT_EQ(trace.size(), 65536u + 1);  // and the line's own line feed
  EXPECT_EQ(trace.back(), '\n');
}

}  // namespace
