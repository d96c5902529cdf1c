// Request framing on the wire: chunked bodies, bodies framed twice, HTTP/1.0
// with a transfer coding, and close against keep-alive in the Connection
// fields; each followed on its connection by a second request.
#include <gtest/gtest.h>

#include "harness.h"

using namespace sorvel;
using namespace sorvel::testing;

namespace {

// Shows what became of the connection: it is answered when the body before it was read exactly to
// its end, and goes unanswered when the server has closed.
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
  // The refused bodies stop right at the offending byte. In "1\r\nzz" that is the second z,
  // standing where CR should be; in "8000000000000000" it is the last digit. Nothing follows, so a
  // server that waited for the rest of the line would run into the client's time-out.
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
  TestServer s(echo_handler());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Client c(s.port());
    c.send("POST /x HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n" + r.body);
    // The answer is read before anything else is sent, so it cannot depend on later bytes.
    std::string first = c.read_response();
    // The echo handler does not look at the body, so its normal answer comes back in both cases;
    // the difference shows in the Connection field and in what happens afterwards.
    EXPECT_TRUE(first.ends_with("\r\n\r\nPOST /x")) << first;
    EXPECT_EQ(connection_field(first), r.kept ? "" : "close");
    c.send(kNext);
    if (r.kept) {
      EXPECT_TRUE(c.read_response().ends_with("GET /next"));
    } else {
      // Bytes the client had already buffered are returned too, so an empty result rules out any
      // second answer.
      EXPECT_EQ(c.read_all(), "");
      // A time-out also gives an empty string; closed() is what proves the connection ended.
      EXPECT_TRUE(c.closed());
    }
  }
}

TEST(Framing, ConnectionRules) {
  struct Row {
    const char* name;
    std::string request;
    std::string head;  // the answer's head, Date masked
    bool closes;
  };
  // Both heads stop before the length value, and each row adds its own: 7 for the echoed "POST
  // /x", 6 for "GET /x".
  const std::string head11 = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nDate: DATE\r\nContent-Length: ";
  const std::string head10 = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nDate: DATE\r\nContent-Length: ";
  const std::string chunks = "5\r\nhello\r\n0\r\n\r\n";
  // Chunked together with a length is still answered, but the connection closes, whichever field
  // comes first and even if keep-alive was asked. On HTTP/1.0 any transfer coding here closes it.
  // Close beats keep-alive in either order. An HTTP/1.0 answer that closes has no Connection
  // field, since closing is that version's default.
  const Row rows[] = {
      {"chunked alone", "POST /x HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks,
       head11 + "7\r\n\r\n", false},
      {"chunked and a length",
       "POST /x HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n" + chunks,
       head11 + "7\r\nConnection: close\r\n\r\n", true},
      {"a length and chunked, keep-alive asked",
       "POST /x HTTP/1.1\r\nHost: a\r\nConnection: keep-alive\r\nContent-Length: 5\r\nTransfer-Encoding: "
       "chunked\r\n\r\n" +
           chunks,
       head11 + "7\r\nConnection: close\r\n\r\n", true},
      {"1.0 keep-alive", "GET /x HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
       head10 + "6\r\nConnection: keep-alive\r\n\r\n", false},
      {"1.0 keep-alive in a second field", "GET /x HTTP/1.0\r\nConnection: x\r\nConnection: keep-alive\r\n\r\n",
       head10 + "6\r\nConnection: keep-alive\r\n\r\n", false},
      {"1.0 chunked and a length, keep-alive asked",
       "POST /x HTTP/1.0\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\nhello",
       head10 + "7\r\n\r\n", true},
      {"1.0 gzip, keep-alive asked", "GET /x HTTP/1.0\r\nConnection: keep-alive\r\nTransfer-Encoding: gzip\r\n\r\n",
       head10 + "6\r\n\r\n", true},
      {"1.0 close, keep-alive in one field", "GET /x HTTP/1.0\r\nConnection: close, keep-alive\r\n\r\n",
       head10 + "6\r\n\r\n", true},
      {"1.0 keep-alive, then close in a second field",
       "GET /x HTTP/1.0\r\nConnection: keep-alive\r\nConnection: close\r\n\r\n", head10 + "6\r\n\r\n", true},
      {"1.1 keep-alive, then close in a second field",
       "GET /x HTTP/1.1\r\nHost: a\r\nConnection: keep-alive\r\nConnection: close\r\n\r\n",
       head11 + "6\r\nConnection: close\r\n\r\n", true},
  };
  TestServer s(echo_handler());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Client c(s.port());
    // The second request goes out together with the first, so on the closing rows the server may
    // already hold its bytes and must still leave it unanswered.
    c.send(r.request + kNext);
    std::string got = without_date(c.read_response());
    EXPECT_EQ(got.substr(0, got.find("\r\n\r\n") + 4), r.head);
    if (r.closes) {
      // No second answer may follow, not even an error for the bytes of the next request.
      EXPECT_EQ(c.read_all(), "");
      EXPECT_TRUE(c.closed());
    } else {
      EXPECT_TRUE(c.read_response().ends_with("GET /next"));
    }
  }
}
