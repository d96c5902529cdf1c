// A connection whose work never has to wait still gives its loop to the
// other connections at intervals: a long answer lets a short request on the
// same loop through before it is done.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "harness.h"

using namespace sorvel;
using namespace sorvel::testing;

namespace {

using Clock = std::chrono::steady_clock;

TEST(Turns, LongAnswerLetsAShortRequestThrough) {
  // The long answer stays well inside what the client's socket takes unread,
  // so its writes never wait; it pauses after its first piece until the short
  // request has been sent.
  constexpr int kPiece = 1024;
  constexpr int kPieces = 192;
  std::atomic<int> written{0};
  std::atomic<bool> short_sent{false};
  std::atomic<int> written_when_short_ran{-1};
  FnHandler h([&](http::Request& req, http::Response& resp) {
    if (req.path == "/short") {
      written_when_short_ran = written.load();
      resp.write("short");
      return;
    }
    resp.header().set("Content-Length", std::to_string(kPiece * kPieces));
    const std::string piece(kPiece, 'l');
    for (int i = 0; i < kPieces; ++i) {
      if (resp.write(piece).err) return;
      written += kPiece;
      for (auto until = Clock::now() + std::chrono::seconds(5); i == 0 && !short_sent && Clock::now() < until;) {
      }
    }
  });
  TestServer s(h, 1);
  Client slow(s.port(), 1 << 20);
  slow.send("GET /long HTTP/1.1\r\nHost: a\r\n\r\n");
  for (auto until = Clock::now() + std::chrono::seconds(5); written == 0 && Clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GT(written, 0);
  Client quick(s.port());
  quick.send("GET /short HTTP/1.1\r\nHost: a\r\n\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // accepted and handed to the loop
  short_sent = true;

  EXPECT_TRUE(quick.read_response().ends_with("\r\n\r\nshort"));
  EXPECT_GE(written_when_short_ran, 0);
  EXPECT_LT(written_when_short_ran, kPiece * kPieces) << "the short request waited for the whole long answer";
  std::string long_answer = slow.read_response();
  EXPECT_TRUE(long_answer.ends_with("\r\n\r\n" + std::string(kPiece * kPieces, 'l')));
}

}  // namespace
