// The server's own replies to heads it refuses, byte for byte, over a socket.
#include <gtest/gtest.h>

#include <chrono>

#include "harness.h"
#include "sorvel/http/canned.h"

using namespace sorvel;
using namespace sorvel::testing;

namespace {

// The header block that closes every reply, and the status-error reply: the
// code, the reason phrase and the detail on the status line and in the body.
const std::string kClosing = "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n";
std::string status_error(const std::string& code, const std::string& phrase, const std::string& detail) {
  return "HTTP/1.1 " + code + " " + phrase + ": " + detail + kClosing + code + " " + phrase + ": " + detail;
}

// Written out in full so that the checks do not depend on canned_reply for their expected bytes.
const std::string k400 =
    "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n400 Bad Request";

}  // namespace

// Each canned reply byte for byte, composed from its parts, and its length.
TEST(CannedReply, Sizes) {
  using E = http::HeadError;
  struct Row {
    E error;
    std::string reply;
    size_t bytes;
  };
  const Row rows[] = {
      {E::too_large, "HTTP/1.1 431 Request Header Fields Too Large" + kClosing + "431 Request Header Fields Too Large",
       143},
      {E::unsupported_te, "HTTP/1.1 501 Not Implemented" + kClosing + "Unsupported transfer encoding", 121},
      {E::bad_version, status_error("505", "HTTP Version Not Supported", "unsupported protocol version"), 193},
      {E::missing_host, status_error("400", "Bad Request", "missing required Host header"), 163},
      {E::malformed_host, status_error("400", "Bad Request", "malformed Host header"), 149},
      {E::invalid_header_name, status_error("400", "Bad Request", "invalid header name"), 145},
      {E::bad_request, k400, 103},
      {E::none, "", 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(http::canned_reply(r.error), r.reply) << r.reply;
    EXPECT_EQ(http::canned_reply(r.error).size(), r.bytes) << r.reply;
  }
  EXPECT_EQ(http::canned_reply(E::missing_host),
            "HTTP/1.1 400 Bad Request: missing required Host header\r\nContent-Type: text/plain; "
            "charset=utf-8\r\nConnection: close\r\n\r\n400 Bad Request: missing required Host header");
}

TEST(CannedReply, OverTheWireThenClosed) {
  using E = http::HeadError;
  struct Row {
    std::string request;
    E reply;
  };
  // Some rows fix which fault is reported: HTTP/0.9 without a Host gives bad_version and not
  // missing_host, and HTTP/10.0 is a plain bad_request. A space and a slash in a header name also
  // get different replies.
  const Row rows[] = {
      {"GET / HTTP/1.1\r\n\r\n", E::missing_host},
      {"GET / HTTP/1.1\r\nHost: a b\r\n\r\n", E::malformed_host},
      {"GET / HTTP/1.1\r\nHost: a\r\nBad Name: x\r\n\r\n", E::invalid_header_name},
      {"GET / HTTP/1.1\r\nHost: a\r\nBad/Name: x\r\n\r\n", E::bad_request},
      {"GET / HTTP/2.0\r\nHost: a\r\n\r\n", E::bad_version},
      {"GET / HTTP/0.9\r\n\r\n", E::bad_version},
      {"GET / HTTP/10.0\r\nHost: a\r\n\r\n", E::bad_request},
      {"GET / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\n", E::unsupported_te},
      {"GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", E::bad_request},
      {"GARBAGE\r\n\r\n", E::bad_request},
      {"G", E::bad_request},  // cut off by the close after its first byte
  };
  TestServer s(echo_handler());
  for (const Row& r : rows) {
    Client c(s.port());
    c.send(r.request);
    // Ending the sending side is what completes the "G" row: the server sees the end of the input
    // in place of the rest of the head.
    c.shut_write();
    EXPECT_EQ(c.read_all(), http::canned_reply(r.reply)) << r.request;
    EXPECT_TRUE(c.closed()) << r.request;
  }
}

TEST(CannedReply, SilentCloses) {
  TestServer s(echo_handler());
  {
    Client c(s.port());  // closes before the first byte
    c.shut_write();
    EXPECT_EQ(c.read_all(), "");
    EXPECT_TRUE(c.closed());
  }
  {
    Client c(s.port());  // fewer than 4 bytes of a second request
    c.send("GET / HTTP/1.1\r\nHost: a\r\n\r\nGE");
    c.shut_write();
    std::string all = c.read_all();
    EXPECT_EQ(all.find("HTTP/1.1 200 OK"), 0u);
    // The first request is answered and the two leftover bytes are dropped without a reply,
    // whereas a lone "G" as the first request gets a 400.
    EXPECT_EQ(all.find("400"), std::string::npos);
    EXPECT_TRUE(c.closed());
  }
}

TEST(CannedReply, HeadLimitThenLingeringClose) {
  TestServer s(echo_handler());
  // The limit counts the whole head, from the request line through the final blank line. start has
  // 28 bytes and end has 4, so 1052640 filler bytes reach it exactly and are accepted; one more is
  // refused.
  const size_t limit = 1052672;
  std::string start = "GET / HTTP/1.1\r\nHost: a\r\nX: ";
  std::string end = "\r\n\r\n";
  {
    Client c(s.port());
    c.send(start + std::string(limit - start.size() - end.size(), 'x') + end);
    std::string got = c.read_response();
    EXPECT_EQ(got.find("HTTP/1.1 200 OK"), 0u) << got.substr(0, 80);
  }
  {
    Client c(s.port());
    c.send(start + std::string(limit + 1 - start.size() - end.size(), 'x') + end);
    auto t0 = std::chrono::steady_clock::now();
    std::string got;
    // The reply comes at once; the sending side is shut, the close follows 500 ms later.
    while (got.size() < 143 && c.closed_within(0) == false) {
      std::string part = c.read_response(false, 2000);
      if (part.empty()) break;
      got += part;
    }
    EXPECT_EQ(got, http::canned_reply(http::HeadError::too_large));
    EXPECT_TRUE(c.closed());
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(ms, 3000);
  }
}

TEST(CannedReply, LingeringCloseWaitsHalfASecond) {
  TestServer s(echo_handler());
  Client c(s.port());
  c.send("GET / HTTP/1.1\r\nHost: a\r\nX: " + std::string(1052672, 'x') + "\r\n\r\n");
  EXPECT_EQ(c.read_all(), http::canned_reply(http::HeadError::too_large));
  // read_all returns once the server has shut its sending side, so the lingering time is measured
  // from here.
  auto eof = std::chrono::steady_clock::now();
  // While the socket lingers it still takes bytes; once it is closed, they
  // are refused (the close resets the connection).
  ssize_t n = 1;
  // At 10 ms a step the loop can run for about 3 seconds, so a socket that stays open fails the
  // checks below and does not hang the test.
  for (int i = 0; i < 300 && n > 0; ++i) {
    // MSG_NOSIGNAL turns a send on the closed connection into a -1 result; without it SIGPIPE
    // would end the test process.
    n = ::send(c.fd(), "x", 1, MSG_NOSIGNAL);
    if (n > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - eof).count();
  EXPECT_EQ(n, -1);
  // The bounds are wide around the expected 500 ms to allow for scheduling delays.
  EXPECT_GE(ms, 400);
  EXPECT_LE(ms, 2000);
}

TEST(CannedReply, CrLfToleratedOnlyAfterPost) {
  TestServer s(echo_handler());
  {
    Client c(s.port());
    // The body is the 2 bytes "ab", so the line break after it belongs to neither request and must
    // be skipped.
    c.send("POST /p HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\n\r\nab\r\nGET /g HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_NE(c.read_response().find("POST /p"), std::string::npos);
    EXPECT_NE(c.read_response().find("GET /g"), std::string::npos);
  }
  {
    Client c(s.port());
    // The same stray line break after a GET is read as the start of the next head, which costs the
    // second request a 400 and the connection.
    c.send("GET /p HTTP/1.1\r\nHost: a\r\n\r\n\r\nGET /g HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_NE(c.read_response().find("GET /p"), std::string::npos);
    EXPECT_EQ(c.read_all(), k400);
  }
}
