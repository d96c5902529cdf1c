// Accepting in the worker loops: a loop busy with an answer does not hold up
// new connections while other loops are free, and connections that come one
// after another are spread over the loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

TEST(Accepting, ConnectionsOneAfterAnotherAreSpreadOverTheLoops) {
  // Each connection is answered before the next one opens, so the loop that
  // accepted the last one is waiting again first and would take them all.
  std::mutex m;
  std::map<std::thread::id, int> served_by;
  FnHandler h([&](http::Request&, http::Response& resp) {
    {
      std::lock_guard lock(m);
      ++served_by[std::this_thread::get_id()];
    }
    resp.write("done");
  });
  constexpr int kLoops = 4, kConnections = 16;
  TestServer s(h, kLoops);
  std::vector<std::unique_ptr<Client>> open;  // kept open: each stays with its loop
  for (int i = 0; i < kConnections; ++i) {
    open.push_back(std::make_unique<Client>(s.port()));
    open.back()->send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_TRUE(open.back()->read_response().ends_with("\r\n\r\ndone")) << i;
  }
  std::lock_guard lock(m);
  ASSERT_EQ(served_by.size(), static_cast<size_t>(kLoops));
  auto [fewest, most] = std::minmax_element(served_by.begin(), served_by.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
  EXPECT_LE(most->second - fewest->second, 2);
}

}  // namespace
