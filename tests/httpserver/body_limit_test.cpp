// A declared body at or over the limit that never arrives: the answer goes out
// at once and the connection still ends (after the lingering close), without
// waiting for body bytes.
#include <gtest/gtest.h>

#include "harness.h"

using namespace sorvel;
using namespace sorvel::testing;

TEST(BodyLimit, ConnectionEndsWithoutWaitingForTheBody) {
  FnHandler h([](http::Request&, http::Response& resp) { resp.write("answer"); });
  TestServer s(h);
  for (size_t declared : {size_t{262144}, size_t{262145}, size_t{10000000}}) {
    for (size_t sent : {size_t{0}, size_t{1000}, size_t{65536}}) {
      SCOPED_TRACE(std::to_string(declared) + " declared, " + std::to_string(sent) + " sent");
      Client c(s.port());
      c.send("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: " + std::to_string(declared) + "\r\n\r\n" +
             std::string(sent, 'b'));
      std::string got = c.read_response();
      EXPECT_NE(got.find("\r\nConnection: close\r\n"), std::string::npos) << got;
      EXPECT_TRUE(c.closed_within(2000));
    }
  }
}
