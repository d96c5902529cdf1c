// The answer on the wire: head order, server fields, framing, refused writes.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "harness.h"

using namespace sorvel;
using namespace sorvel::testing;

namespace {

// Names and values built at compile time. The /fixed path mixes them with an ordinary string so
// that both ways of setting a field can be compared on the wire.
constexpr http::HeaderName kFixedA("X-A"), kFixedB("X-B"), kFixedLength("Content-Length");
constexpr http::HeaderValue kOne("one"), kTwo("two"), kOther("other"), kTwoBytes("2");

// The path picks what the handler does; the query carries a number.
void site(http::Request& req, http::Response& resp) {
  std::string_view p = req.path;
  // atol needs a terminated string, hence the copy of the query; a query that is not a number
  // gives 0.
  long n = req.raw_query.empty() ? 0 : std::atol(std::string(req.raw_query).c_str());
  auto& h = resp.header();
  if (p == "/fixed") {  // fixed names and values, n picks which
    h.set(kFixedA, kOne);
    // With n at 4 none of these conditions holds, and the head carries X-A without X-B.
    if (n == 0 || n == 3) h.set(kFixedB, kTwo);
    if (n == 1) h.set(kFixedB, kOther);
    // The same text as kTwo but from a plain literal, so the head for 2 must equal the head for 0.
    if (n == 2) h.set(kFixedB, "two");
    if (n == 3) h.set(kFixedLength, kTwoBytes);
    resp.write("ok");
  } else if (p == "/page") {
    // The fields are set out of alphabetical order and with XSS in capitals; PageHeadInOrder
    // expects them sorted and the name written X-Xss-Protection.
    h.set("X-XSS-Protection", "1; mode=block");
    h.set("Cache-Control", "no-cache, no-store, must-revalidate");
    h.set("Pragma", "no-cache");
    h.set("Expires", "0");
    h.set("X-Content-Type-Options", "nosniff");
    h.set("X-Frame-Options", "DENY");
    h.set("Content-Type", "text/html; charset=utf-8");
    resp.write_header(200);
    resp.write(std::string(539, 'p'));
  } else if (p == "/pieces") {  // n bytes in writes of 1000
    h.set("Content-Type", "text/plain");
    // The last write takes what is left: 2500 would go out as 1000, 1000 and 500. With n at 0
    // nothing is written.
    for (long done = 0; done < n; done += 1000) resp.write(std::string(std::min(1000L, n - done), 'a'));
  } else if (p == "/one") {  // n bytes in one write
    h.set("Content-Type", "text/plain");
    resp.write(std::string(static_cast<size_t>(n), 'b'));
  } else if (p == "/nobody") {
    resp.write_header(static_cast<int>(n));
    // The tests pass 204 and 304 here, which allow no body, so the write has to report an error;
    // otherwise the abort ends the whole test run. X-Late comes after write_header and must not
    // show in the answer.
    http::WriteResult r = resp.write("x");
    resp.header().set("X-Late", "1");
    if (!r.err) std::abort();
  } else if (p == "/sanitise") {
    // Expected on the wire as "two  lines": the outer blanks are trimmed, and CR and LF become one
    // space each, hence two in the middle.
    h.add("X-B", " two\r\nlines\t");
    h.add("X-A", "1");
    h.add("X-B", "again");
    // A name with a blank cannot be sent, and the expected head has no line for it.
    h.add("Bad Name", "x");
    h.set("Content-Type", "text/plain");
    // Asking for chunked makes even the two bytes of "ok" go out as a chunk, where a short body
    // would otherwise get a length.
    h.set("Transfer-Encoding", "chunked");
    resp.write_header(200);
    // The head is fixed by write_header, so this field must not appear although nothing has been
    // sent to the client by a write yet.
    h.set("X-After", "no");
    resp.write("ok");
  } else if (p == "/short") {  // announces n, writes 5
    h.set("Content-Length", std::to_string(n));
    h.set("Content-Type", "text/plain");
    resp.write("12345");
  } else if (p == "/over") {
    h.set("Content-Length", "3");
    h.set("Content-Type", "text/plain");
    // The first write uses two of the three announced bytes. The second would make four and must
    // fail; any other result aborts.
    if (!resp.write("12").err && resp.write("34").err) return;
    std::abort();
  } else if (p == "/sniff") {
    // No Content-Type is set, so the server has to derive text/html from the body.
    resp.write("<html><body>x</body></html>");
  } else if (p == "/close") {
    h.set("Connection", "close");
    h.set("Content-Type", "text/plain");
    resp.write("bye");
  } else if (p == "/empty") {
    resp.write_header(404);
  } else {
    // Any other path is echoed with a 404, which lets the pipelining tests tell answers apart by
    // their path.
    h.set("Content-Type", "text/plain");
    resp.write_header(404);
    resp.write(std::string(req.method) + " " + std::string(req.path));
  }
}

// The static handler is built on first use and outlives the servers in the tests, which hold on to
// it while their threads run.
FnHandler& handler() {
  static FnHandler h(site);
  return h;
}

// Expects a complete chunked body starting at its first size line. For "2\r\nok\r\n0\r\n\r\n" the
// first size ends at 1, two bytes are taken from 3, and the next size line starts at 7. When sizes
// is given, the closing 0 is recorded too, so expected lists end with it.
std::string dechunk(const std::string& body, std::vector<size_t>* sizes) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t eol = body.find("\r\n", pos);
    size_t n = std::stoul(body.substr(pos, eol - pos), nullptr, 16);
    if (sizes) sizes->push_back(n);
    if (n == 0) break;
    out += body.substr(eol + 2, n);
    pos = eol + 2 + n + 2;
  }
  return out;
}

}  // namespace

TEST(Envelope, PageHeadInOrder) {
  TestServer s(handler());
  Client c(s.port());
  c.send("GET /page HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(without_date(c.read_response()),
            "HTTP/1.1 200 OK\r\n"
            "Cache-Control: no-cache, no-store, must-revalidate\r\n"
            "Content-Type: text/html; charset=utf-8\r\n"
            "Expires: 0\r\n"
            "Pragma: no-cache\r\n"
            "X-Content-Type-Options: nosniff\r\n"
            "X-Frame-Options: DENY\r\n"
            "X-Xss-Protection: 1; mode=block\r\n"
            "Date: DATE\r\n"
            "Content-Length: 539\r\n\r\n" +
                std::string(539, 'p'));
  // An answer with a length leaves an HTTP/1.1 connection open.
  EXPECT_FALSE(c.closed_within(50));
}

TEST(Envelope, KeepAliveAcrossVersions) {
  struct Row {
    const char* request;
    const char* connection;  // the answer's field, "" for none
    bool closes;
  };
  // An HTTP/1.0 answer of 3000 bytes has no length and no chunks, so closing is what ends it, even
  // if keep-alive was asked. HEAD for the same path sends no body and can stay open. When an
  // HTTP/1.0 connection closes because of the request, the answer has no Connection field; when
  // the handler sets close, the field is shown.
  const Row rows[] = {
      {"GET /page HTTP/1.1\r\nHost: a\r\n\r\n", "", false},
      {"GET /page HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", "close", true},
      {"GET /page HTTP/1.1\r\nHost: a\r\nConnection: Keep-Alive, Close\r\n\r\n", "close", true},
      {"GET /page HTTP/1.5\r\nHost: a\r\n\r\n", "", false},
      {"GET /page HTTP/1.0\r\n\r\n", "", true},
      {"GET /page HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "keep-alive", false},
      {"GET /page HTTP/1.0\r\nConnection: close\r\nConnection: keep-alive\r\n\r\n", "", true},
      {"GET /one?3000 HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "", true},
      {"HEAD /one?3000 HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "keep-alive", false},
      {"GET /empty HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "keep-alive", false},
      {"GET /close HTTP/1.1\r\nHost: a\r\n\r\n", "close", true},
      {"GET /close HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "close", true},
  };
  TestServer s(handler());
  for (const Row& r : rows) {
    Client c(s.port());
    c.send(r.request);
    // The answer's bytes do not tell that it belongs to a HEAD request. Without the flag the
    // client would wait for a body that never comes.
    std::string got = c.read_response(std::string_view(r.request).starts_with("HEAD"));
    EXPECT_EQ(connection_field(got), r.connection) << r.request;
    // A body without a length is read up to the close, which sets closed(). After an answer with a
    // length the close may still be on its way, so the socket is watched for 100 ms; rows that
    // stay open take that full time.
    EXPECT_EQ(c.closed() || c.closed_within(100), r.closes) << r.request;
  }
}

TEST(Envelope, Framing) {
  TestServer s(handler());
  {  // Within the body buffer: a length.
    Client c(s.port());
    // 2048 bytes just fill the body buffer and still get a length.
    c.send("GET /one?2048 HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_NE(c.read_response().find("\r\nContent-Length: 2048\r\n"), std::string::npos);
  }
  {  // Beyond it on 1.1: chunks as the buffer overflows, and the last piece at the end.
    Client c(s.port());
    c.send("GET /pieces?5000 HTTP/1.1\r\nHost: a\r\n\r\n");
    std::string got = c.read_response();
    size_t body = got.find("\r\n\r\n") + 4;
    EXPECT_EQ(without_date(got.substr(0, body)),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nDate: DATE\r\nTransfer-Encoding: chunked\r\n\r\n");
    std::vector<size_t> sizes;
    EXPECT_EQ(dechunk(got.substr(body), &sizes), std::string(5000, 'a'));
    // Of the five writes of 1000, the third fills the first 2048 and the fifth fills the second;
    // 904 bytes remain for the end of the answer. Chunk borders therefore follow the buffer and
    // not the writes.
    EXPECT_EQ(sizes, (std::vector<size_t>{2048, 2048, 904, 0}));
    EXPECT_FALSE(c.closed_within(50));
  }
  {  // One large write goes out as one chunk.
    Client c(s.port());
    c.send("GET /one?3000 HTTP/1.1\r\nHost: a\r\n\r\n");
    std::string got = c.read_response();
    std::vector<size_t> sizes;
    dechunk(got.substr(got.find("\r\n\r\n") + 4), &sizes);
    EXPECT_EQ(sizes, (std::vector<size_t>{3000, 0}));
  }
  {  // Beyond it on 1.0: to the end of the connection.
    Client c(s.port());
    c.send("GET /one?3000 HTTP/1.0\r\n\r\n");
    // Neither a length nor chunks mark the end here, so everything up to the close belongs to the
    // answer.
    std::string got = c.read_all();
    EXPECT_EQ(without_date(got),
              "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nDate: DATE\r\n\r\n" + std::string(3000, 'b'));
  }
  {  // HEAD: writes dropped; a length only when something was written.
    Client c(s.port());
    c.send(
        "HEAD /one?10 HTTP/1.1\r\nHost: a\r\n\r\nHEAD /empty HTTP/1.1\r\nHost: a\r\n\r\nGET /empty HTTP/1.1\r\nHost: "
        "a\r\n\r\n");
    // The three requests share one connection. Body bytes sent for a HEAD would turn up at the
    // front of the next answer and break its comparison.
    EXPECT_EQ(without_date(c.read_response(true)),
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nDate: DATE\r\nContent-Length: 10\r\n\r\n");
    EXPECT_EQ(without_date(c.read_response(true)), "HTTP/1.1 404 Not Found\r\nDate: DATE\r\n\r\n");
    // The same path by GET states a length of 0, which the HEAD answer leaves out.
    EXPECT_EQ(without_date(c.read_response()), "HTTP/1.1 404 Not Found\r\nDate: DATE\r\nContent-Length: 0\r\n\r\n");
  }
}

TEST(Envelope, RefusedAndShortWrites) {
  TestServer s(handler());
  {
    Client c(s.port());
    c.send("GET /nobody?204 HTTP/1.1\r\nHost: a\r\n\r\nGET /nobody?304 HTTP/1.1\r\nHost: a\r\n\r\n");
    // Though these are GET requests, the answers end with the head. Passing true stops the client
    // from reading on for a body, and a stray "x" would spoil the next comparison.
    EXPECT_EQ(without_date(c.read_response(true)), "HTTP/1.1 204 No Content\r\nDate: DATE\r\n\r\n");
    EXPECT_EQ(without_date(c.read_response(true)), "HTTP/1.1 304 Not Modified\r\nDate: DATE\r\n\r\n");
    EXPECT_FALSE(c.closed_within(50));
  }
  {  // Fewer bytes than announced: the answer goes out short and the connection ends.
    Client c(s.port());
    c.send("GET /short?10 HTTP/1.1\r\nHost: a\r\n\r\n");
    std::string got = c.read_all();
    EXPECT_NE(got.find("\r\nContent-Length: 10\r\n"), std::string::npos);
    EXPECT_TRUE(got.ends_with("\r\n\r\n12345"));
    EXPECT_TRUE(c.closed());
  }
  {  // A write past the announced length is refused whole; the connection ends.
    Client c(s.port());
    c.send("GET /over HTTP/1.1\r\nHost: a\r\n\r\n");
    std::string got = c.read_all();
    // "HTTP/1.1 200 OK" is 15 characters long, so offset 15 means that Content-Length is the first
    // field.
    EXPECT_EQ(got.find("\r\nContent-Length: 3\r\n"), 15u) << got;
    // One byte of "34" would still have fitted, but a refused write sends no part of itself.
    EXPECT_TRUE(got.ends_with("\r\n\r\n12")) << got;
    EXPECT_TRUE(c.closed());
  }
}

TEST(Envelope, HeaderLinesAndSnapshot) {
  TestServer s(handler());
  Client c(s.port());
  c.send("GET /sanitise HTTP/1.1\r\nHost: a\r\n\r\nGET /sniff HTTP/1.1\r\nHost: a\r\n\r\n");
  // Repeated X-B lines keep the order in which they were added, and the fields are sorted by name.
  EXPECT_EQ(without_date(c.read_response()),
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-A: 1\r\nX-B: two  lines\r\nX-B: again\r\n"
            "Date: DATE\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n");
  EXPECT_EQ(without_date(c.read_response()),
            "HTTP/1.1 200 OK\r\nDate: DATE\r\nContent-Length: 27\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
            "<html><body>x</body></html>");
}

// One connection's answers from sets of fixed entries: each head shows its
// own set, whatever the answer before it had.
TEST(Envelope, FixedEntriesFromAnswerToAnswer) {
  TestServer s(handler());
  Client c(s.port());
  // Indexed by the number in the /fixed query. In entry 3 the handler sets Content-Length itself,
  // so it is sorted among the handler's fields; in the others the server puts it after Date.
  const std::string_view shown[] = {
      "X-A: one\r\nX-B: two\r\nDate: DATE\r\nContent-Length: 2\r\nContent-Type: text/plain; charset=utf-8\r\n",
      "X-A: one\r\nX-B: other\r\nDate: DATE\r\nContent-Length: 2\r\nContent-Type: text/plain; charset=utf-8\r\n",
      "X-A: one\r\nX-B: two\r\nDate: DATE\r\nContent-Length: 2\r\nContent-Type: text/plain; charset=utf-8\r\n",
      "Content-Length: 2\r\nX-A: one\r\nX-B: two\r\nDate: DATE\r\nContent-Type: text/plain; charset=utf-8\r\n",
      "X-A: one\r\nDate: DATE\r\nContent-Length: 2\r\nContent-Type: text/plain; charset=utf-8\r\n",
  };
  // Goes through repeats and changes, with 0 coming back in between, so that a head reused from
  // the previous answer would show. The steps between 0 and 4 drop X-B and bring it back. All of
  // it must stay on one connection.
  const int order[] = {0, 0, 1, 0, 2, 3, 0, 4, 0, 4};
  for (int n : order) {
    c.send("GET /fixed?" + std::to_string(n) + " HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(without_date(c.read_response()), "HTTP/1.1 200 OK\r\n" + std::string(shown[n]) + "\r\nok") << n;
  }
}

TEST(Envelope, LargeAnswerToALateReader) {
  TestServer s(handler());
  Client c(s.port());
  c.send("GET /one?8000000 HTTP/1.1\r\nHost: a\r\n\r\nGET /p HTTP/1.1\r\nHost: a\r\n\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the server's writes have to wait
  std::string got = c.read_response();
  // read_response() finds the end of a chunked answer by searching for a CRLF, a 0 and two more
  // CRLFs. A body of one repeated letter cannot contain that; other contents used here must not
  // either.
  EXPECT_EQ(dechunk(got.substr(got.find("\r\n\r\n") + 4), nullptr), std::string(8000000, 'b'));
  // The second request was sent along with the first and has to be answered intact after the
  // delayed body.
  EXPECT_TRUE(c.read_response().ends_with("GET /p"));
}

TEST(Envelope, Pipelining) {
  TestServer s(handler());
  Client c(s.port());
  // More than one turn's worth: the connection yields to others in between.
  std::string many;
  for (int i = 0; i < 100; ++i) many += "GET /p" + std::to_string(i) + " HTTP/1.1\r\nHost: a\r\n\r\n";
  c.send(many);
  // Answers must come in request order. The client keeps bytes read beyond one answer for the next
  // call.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(c.read_response().ends_with("GET /p" + std::to_string(i))) << i;
}

TEST(Envelope, WriteFile) {
  std::string path = ::testing::TempDir() + "/envelope_file";
  std::string content;
  // The running alphabet makes a skipped, repeated or misplaced stretch of the file visible, which
  // a single repeated letter would hide.
  for (int i = 0; i < 100000; ++i) content.push_back(static_cast<char>('a' + i % 26));
  // The temporary stream is closed at the end of this statement, so the file is complete before a
  // request opens it.
  std::ofstream(path) << content;
  // The handler refers to path and content, which are declared before the server and so outlive
  // its threads.
  FnHandler h([&](http::Request& req, http::Response& resp) {
    int fd = ::open(path.c_str(), O_RDONLY);
    int64_t len = req.path == "/small" ? 100 : static_cast<int64_t>(content.size());
    // For /cut the comparison adds 1, so 100001 bytes are announced for a file of 100000. /chunked
    // sets no length, and the server has to choose the framing.
    if (req.path != "/chunked") resp.header().set("Content-Length", std::to_string(len + (req.path == "/cut")));
    resp.header().set("Content-Type", "text/plain");
    http::WriteResult r = resp.write_file(fd, 0, len + (req.path == "/cut"));
    // The call must fail for /cut, which asks for one byte past the end of the file, and succeed
    // for the rest.
    if ((req.path == "/cut") != static_cast<bool>(r.err)) std::abort();
    ::close(fd);
  });
  TestServer s(h);
  Client c(s.port());
  c.send(
      "GET /small HTTP/1.1\r\nHost: a\r\n\r\nGET /big HTTP/1.1\r\nHost: a\r\n\r\nGET /chunked HTTP/1.1\r\nHost: "
      "a\r\n\r\n");
  std::string small = c.read_response();
  EXPECT_EQ(small.find("\r\nContent-Length: 100\r\n"), 15u);
  EXPECT_TRUE(small.ends_with("\r\n\r\n" + content.substr(0, 100)));
  std::string big = c.read_response();
  EXPECT_EQ(big.substr(big.find("\r\n\r\n") + 4), content);
  std::string chunked = c.read_response();
  EXPECT_EQ(dechunk(chunked.substr(chunked.find("\r\n\r\n") + 4), nullptr), content);
  // /cut ends its connection, so it gets a client of its own.
  Client d(s.port());
  d.send("GET /cut HTTP/1.1\r\nHost: a\r\n\r\n");
  std::string cut = d.read_all();
  // All the bytes the file does have still arrive; the close then tells the client that the answer
  // is short.
  EXPECT_EQ(cut.substr(cut.find("\r\n\r\n") + 4), content);
  EXPECT_TRUE(d.closed());
}
