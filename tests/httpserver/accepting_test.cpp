// Accepting in the worker loops: a loop busy with an answer does not hold up
// new connections while other loops are free.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "harness.h"

using namespace sorvel;
using namespace sorvel::testing;

namespace {

using Clock = std::chrono::steady_clock;

TEST(Accepting, BusyLoopLeavesNewConnectionsToTheOthers) {
  std::atomic<bool> held{false}, release{false};
  FnHandler h([&](http::Request& req, http::Response& resp) {
    if (req.path == "/hold") {
      held = true;
      // Keeps its loop until released (at most 5 s).
      for (auto until = Clock::now() + std::chrono::seconds(5); !release && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    resp.write("done");
  });
  TestServer s(h, 3);
  Client holder(s.port());
  holder.send("GET /hold HTTP/1.1\r\nHost: a\r\n\r\n");
  for (auto until = Clock::now() + std::chrono::seconds(5); !held && Clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(held);
  // Each of these is accepted and answered by a loop other than the held one.
  for (int i = 0; i < 8; ++i) {
    Client quick(s.port());
    quick.send("GET /quick HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_TRUE(quick.read_response(false, 2000).ends_with("\r\n\r\ndone")) << i;
  }
  release = true;
  EXPECT_TRUE(holder.read_response().ends_with("\r\n\r\ndone"));
}

}  // namespace
