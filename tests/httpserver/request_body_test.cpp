// Request bodies that nobody reads, the server-wide options request,
// expectations, the HTTP/2 preface and failures escaping the handler.
#include <gtest/gtest.h>

#include <stdexcept>

#include "harness.h"
#include "sorvel/base/console.h"

using namespace sorvel;
using namespace sorvel::testing;

namespace {

// Sends raw request bytes to a running server and checks the answer and whether the connection is
// then kept or closed. The handler answers with the method and path and does not read a body, so
// unread body bytes are left to the server to skip or give up on. Answers without that echo, as
// for OPTIONS * or an unknown expectation, come from the server itself. Some paths throw instead,
// to test the failure log. The handler is static and keeps no state, so the tests can share it
// across their servers.
FnHandler& handler() {
  static FnHandler h([](http::Request& req, http::Response& resp) {
    if (req.path == "/boom") {
      resp.header().set("Content-Type", "text/plain");
      // The status is set before the throw, yet the client must read nothing: this head is still
      // unsent when the failure escapes.
      resp.write_header(200);
      throw std::runtime_error("boom");
    }
    // A raised text, not an exception object: reported as it is.
    if (req.path == "/string") throw std::string("raised string");
    if (req.path == "/literal") throw "raised literal";
    if (req.path == "/number") throw 42;
    resp.header().set("Content-Type", "text/plain");
    if (req.method == "PRI") resp.write_header(404);
    resp.write(std::string(req.method) + " " + std::string(req.path));
  });
  return h;
}

// Splits total data bytes into chunks of at most 10000 and ends with the zero chunk. For 262144
// that is 26 chunks headed 2710 and one of 2144 bytes headed 860, as chunk sizes are hexadecimal.
std::string chunked_body(size_t total) {
  std::string out;
  while (total > 0) {
    size_t n = std::min<size_t>(total, 10000);
    char line[16];
    std::snprintf(line, sizeof line, "%zx\r\n", n);
    out += line + std::string(n, 'c') + "\r\n";
    total -= n;
  }
  return out + "0\r\n\r\n";
}

}  // namespace

TEST(RequestBody, UnreadBodiesAtTheLimits) {
  struct Row {
    std::string head;
    std::string body;
    // Whether the server skips the body and goes on. The limit differs by one byte between the
    // forms: a declared length of 262144 already closes, while 262144 chunked bytes are still
    // skipped.
    bool kept;
  };
  auto fixed = [](size_t n) {
    return "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: " + std::to_string(n) + "\r\n\r\n";
  };
  const std::string chunked = "POST /x HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n";
  const Row rows[] = {
      {fixed(262143), std::string(262143, 'b'), true},
      {fixed(262144), std::string(262144, 'b'), false},
      {chunked, chunked_body(262144), true},
      {chunked, chunked_body(262145), false},
      {chunked, "zz\r\n", false},  // a malformed chunk
  };
  TestServer s(handler());
  for (const Row& r : rows) {
    Client c(s.port());
    // The next request follows the body directly, so on a kept connection skipping one byte too
    // many or too few would garble its request line.
    c.send(r.head + r.body + "GET /next HTTP/1.1\r\nHost: a\r\n\r\n");
    std::string first = c.read_response();
    EXPECT_TRUE(first.ends_with("POST /x")) << r.head;
    if (r.kept) {
      EXPECT_EQ(connection_field(first), "") << r.head;
      EXPECT_TRUE(c.read_response().ends_with("GET /next")) << r.head;
    } else {
      EXPECT_EQ(connection_field(first), "close") << r.head;
      c.read_all();
      EXPECT_TRUE(c.closed()) << r.head;
    }
  }
}

TEST(RequestBody, LargeBodyAnsweredAtOnceOnHttp10) {
  TestServer s(handler());
  Client c(s.port());
  // None of the 300000 announced bytes is sent; a server that tried to skip them before answering
  // would leave the client waiting.
  c.send("POST /x HTTP/1.0\r\nConnection: keep-alive\r\nContent-Length: 300000\r\n\r\n");
  std::string got = c.read_response();
  EXPECT_EQ(connection_field(got), "close");
  EXPECT_TRUE(got.ends_with("POST /x"));
}

// A body cut off by the peer's close while the head waits for it: the answer
// closes the connection and says so only where HTTP/1.1 can.
TEST(RequestBody, CutOffWhileTheHeadWaits) {
  struct Row {
    const char* head;
    const char* connection;  // the answer's field, "" for none
  } rows[] = {
      {"POST /x HTTP/1.0\r\nConnection: keep-alive\r\nContent-Length: 10\r\n\r\nabc", ""},
      {"POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\nabc", "close"},
  };
  TestServer s(handler());
  for (const Row& r : rows) {
    Client c(s.port());
    c.send(r.head);
    c.shut_write();
    std::string got = c.read_response();
    EXPECT_TRUE(got.ends_with("POST /x")) << r.head;
    EXPECT_EQ(connection_field(got), r.connection) << r.head;
    c.read_all();
    EXPECT_TRUE(c.closed()) << r.head;
  }
}

TEST(RequestBody, ServerWideOptions) {
  TestServer s(handler());
  {
    Client c(s.port());
    c.send("OPTIONS * HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(without_date(c.read_response()), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nDate: DATE\r\n\r\n");
    c.send("OPTIONS * HTTP/1.1\r\nHost: a\r\nContent-Length: 4096\r\n\r\n" + std::string(4096, 'o'));
    EXPECT_EQ(without_date(c.read_response()), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nDate: DATE\r\n\r\n");
    // Both go to the handler: the first names a path, and the second has a lower-case method,
    // which is not the OPTIONS method.
    c.send("OPTIONS / HTTP/1.1\r\nHost: a\r\n\r\noptions * HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_TRUE(c.read_response().ends_with("OPTIONS /"));
    EXPECT_TRUE(c.read_response().ends_with("options *"));
  }
  {
    Client c(s.port());
    c.send("OPTIONS * HTTP/1.1\r\nHost: a\r\nContent-Length: 4097\r\n\r\n" + std::string(4097, 'o'));
    EXPECT_EQ(without_date(c.read_all()),
              "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\nDate: DATE\r\n\r\n");
    EXPECT_TRUE(c.closed());
  }
  {
    Client c(s.port());
    // HTTP/1.1 requires a Host field and this request has none. The closing 200 above would be 94
    // bytes long, so 163 means another answer.
    c.send("OPTIONS * HTTP/1.1\r\n\r\n");
    EXPECT_EQ(c.read_all().size(), 163u);
  }
}

TEST(RequestBody, Expectations) {
  TestServer s(handler());
  {
    Client c(s.port());
    c.send("POST /x HTTP/1.1\r\nHost: a\r\nExpect: 100-Continue\r\nContent-Length: 3\r\n\r\n");
    // The answer is read before the body is sent. The handler does not ask for the body, so no
    // interim 100 may invite it, and the connection cannot be reused.
    std::string got = c.read_response();
    EXPECT_EQ(got.find("100 Continue"), std::string::npos);
    EXPECT_EQ(connection_field(got), "close");
    c.send("abc");
    c.read_all();
    EXPECT_TRUE(c.closed());
  }
  {
    Client c(s.port());
    c.send("GET /x HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(connection_field(c.read_response()), "");
    EXPECT_FALSE(c.closed_within(50));
  }
  {
    Client c(s.port());
    c.send("GET /x HTTP/1.1\r\nHost: a\r\nExpect: something\r\n\r\n");
    EXPECT_EQ(without_date(c.read_all()),
              "HTTP/1.1 417 Expectation Failed\r\nConnection: close\r\nDate: DATE\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(c.closed());
  }
}

TEST(RequestBody, Http2PrefaceGetsOneAnswer) {
  TestServer s(handler());
  Client c(s.port());
  // The first blank line completes a head and leaves SM and another blank line behind it; the
  // exact match below shows that these draw no second answer.
  c.send("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n");
  EXPECT_EQ(without_date(c.read_all()),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nDate: DATE\r\nContent-Length: 5\r\n"
            "Connection: close\r\n\r\nPRI *");
  EXPECT_TRUE(c.closed());
}

TEST(RequestBody, PanicIsLoggedAndServingGoesOn) {
  struct {
    const char* path;
    const char* text;  // what follows "panic serving 127.0.0.1:PORT: "
  } cases[] = {
      {"/boom", "boom"},
      {"/string", "raised string"},
      {"/literal", "raised literal"},
      {"/number", "unknown exception"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.path);
    std::string err;
    capture_stderr_for_testing(&err);
    TestServer s(handler());
    {
      Client c(s.port());
      c.send("GET " + std::string(k.path) + " HTTP/1.1\r\nHost: a\r\n\r\n");
      EXPECT_EQ(c.read_all(), "");
      EXPECT_TRUE(c.closed());
    }
    Client d(s.port());
    d.send("GET /fine HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_TRUE(d.read_response().ends_with("GET /fine"));
    capture_stderr_for_testing(nullptr);
    // "YYYY/MM/DD HH:MM:SS http: panic serving 127.0.0.1:PORT: <text>\n" and the trace.
    size_t at = err.find(" http: panic serving 127.0.0.1:");
    // The date and time take 10 + 1 + 8 = 19 characters, so this also checks that nothing was
    // logged before the line.
    ASSERT_EQ(at, 19u) << err;
    EXPECT_NE(err.find(": " + std::string(k.text) + "\n", at), std::string::npos) << err;
  }
}
