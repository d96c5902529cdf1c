// Request framing on the wire: chunked bodies, each followed on its
// connection by a second request.
#include <gtest/gtest.h>

#include "harness.h"

using namespace sorvel;
using namespace sorvel::testing;

namespace {

FnHandler& handler() {
  static FnHandler h([](http::Request& req, http::Response& resp) {
    resp.header().set("Content-Type", "text/plain");
    resp.write(std::string(req.method) + " " + std::string(req.path));
  });
  return h;
}

const std::string kNext = "GET /next HTTP/1.1\r\nHost: a\r\n\r\n";

}  // namespace

// A malformed body ends at its first bad byte: the answer comes without a
// line end, closes the connection, and the next request is not read.
TEST(Framing, ChunkedBodies) {
  struct Row {
    const char* name;
    std::string body;
    bool kept;
  };
  const Row rows[] = {
      {"plain", "5\r\nhello\r\n0\r\n\r\n", true},
      {"blank before extension", "5 ;a\r\nhello\r\n0\r\n\r\n", true},
      {"extensions with values", "5 ; a = b ;c=\"x\\\"y\"\r\nhello\r\n0;z\r\n\r\n", true},
      {"leading zeros", "00000000000000000005\r\nhello\r\n0\r\n\r\n", true},
      {"trailers", "5\r\nhello\r\n0\r\nX-T: 1\r\nY:\r\n\r\n", true},
      {"; without name", "5;\r", false},
      {"blank before CRLF", "5 \r", false},
      {"tab before CRLF", "5\t\r", false},
      {"CR CR", "5\r\r", false},
      {"bare LF", "5\n", false},
      {"control byte in extension", "5;a\x01", false},
      {"bare LF after last chunk", "0\n", false},
      {"size past 63 bits", "8000000000000000", false},
      {"data without CRLF", "1\r\nzz", false},
      {"trailer name with blank", "0\r\nX ", false},
      {"trailer name with slash", "0\r\nX/", false},
      {"control byte in trailer", "0\r\nX: \x01", false},
  };
  TestServer s(handler());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Client c(s.port());
    c.send("POST /x HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n" + r.body);
    std::string first = c.read_response();
    EXPECT_TRUE(first.ends_with("\r\n\r\nPOST /x")) << first;
    EXPECT_EQ(connection_field(first), r.kept ? "" : "close");
    c.send(kNext);
    if (r.kept) {
      EXPECT_TRUE(c.read_response().ends_with("GET /next"));
    } else {
      EXPECT_EQ(c.read_all(), "");
      EXPECT_TRUE(c.closed());
    }
  }
}
