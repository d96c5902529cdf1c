/*
 * Exercises the server over a real socket with two requests on one connection, then checks the
 * error texts of listen. The handler's separate writes arrive as one body under a computed length:
 * "hello " has 6 bytes and "/x" has 2, giving 8.
 */
#include <gtest/gtest.h>

#include "harness.h"

using namespace sorvel;
using namespace sorvel::testing;

TEST(Smoke, GetAnswers) {
  FnHandler h([](http::Request& req, http::Response& resp) {
    resp.header().set("Content-Type", "text/plain");
    resp.write("hello ");
    resp.write(req.path);
  });
  TestServer s(h);
  Client c(s.port());
  c.send("GET /x HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(without_date(c.read_response()),
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nDate: DATE\r\nContent-Length: 8\r\n\r\nhello /x");
  c.send("GET /y HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(without_date(c.read_response()),
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nDate: DATE\r\nContent-Length: 8\r\n\r\nhello /y");
}

TEST(Listen, TakenPortGivesTheListenError) {
  FnHandler h([](http::Request&, http::Response&) {});
  http::Server first(h, 1);
  // Port 0 lets the system pick a free port; port() then gives the number that the second server
  // must fail to bind.
  ASSERT_FALSE(first.listen("127.0.0.1:0"));
  http::Server second(h, 1);
  std::string address = "127.0.0.1:" + std::to_string(first.port());
  Error err = second.listen(address);
  EXPECT_EQ(err.text(), "listen tcp " + address + ": bind: address already in use");
  EXPECT_EQ(second.listen(":x").text(), "listen tcp :x: missing or invalid port in address");
}
