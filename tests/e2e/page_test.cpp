// The home page, the not-found answer and keep-alive, over a raw socket.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>

#include "server_process.h"

namespace sorvel::e2e {
namespace {

// Builds the expected body from the template in the source tree, so edits to its text need no
// change here.
std::string expected_page() {
  std::ifstream f(std::string(SORVEL_SOURCE_DIR) + "/templates/sorvel/index.html", std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  std::string page = s.str();
  // The year is taken in UTC, and on every call, to match a page rendered at about the same time.
  time_t now = time(nullptr);
  struct tm tm;
  gmtime_r(&now, &tm);
  // The placeholder "{{.Year}}" is 9 characters long. If the template lacks it, find returns npos
  // and replace throws out_of_range. tm_year counts from 1900.
  page.replace(page.find("{{.Year}}"), 9, std::to_string(tm.tm_year + 1900));
  return page;
}

// Checks the shape of the date and not its value: "Abc, 99 Abc 0000 99:99:99 GMT" would match as
// well.
const std::regex kDate("[A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} GMT");

// Every test gets its own server process and folder. The server listens on the fixed port 8080, so
// these tests cannot run side by side.
struct PageTest : ::testing::Test {
  std::string dir = make_temp_dir();
  std::unique_ptr<ServerProcess> server;
  void SetUp() override {
    server =
        std::make_unique<ServerProcess>(dir, std::map<std::string, std::optional<std::string>>{
                                                 {"SORVEL_MODE", std::string("release")}, {"TZ", std::string("")}});
    // A fatal failure in SetUp makes the framework skip the test body, so no test talks to a
    // server that did not start.
    ASSERT_TRUE(server->wait_listening());
  }
  void TearDown() override {
    // The folder is the server's working directory, so the process is killed and reaped before the
    // folder is removed.
    server.reset();
    remove_tree(dir);
  }
};

// Keeps the order, letter case and repeats of the names, so comparing with kHeadOrder also catches
// extra, missing or moved fields.
std::vector<std::string> names(const Reply& r) {
  std::vector<std::string> n;
  for (const auto& kv : r.headers) n.push_back(kv.first);
  return n;
}

// The handler's fields sorted by name, then the server's own.
const std::vector<std::string> kHeadOrder = {"Cache-Control",          "Content-Type",    "Expires",          "Pragma",
                                             "X-Content-Type-Options", "X-Frame-Options", "X-Xss-Protection", "Date",
                                             "Content-Length"};

// An absent field reads as "", which differs from each expected value, so a missing one fails too.
void expect_six(const Reply& r) {
  EXPECT_EQ(r.header("Cache-Control"), "no-cache, no-store, must-revalidate");
  EXPECT_EQ(r.header("Pragma"), "no-cache");
  EXPECT_EQ(r.header("Expires"), "0");
  EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(r.header("X-Frame-Options"), "DENY");
  EXPECT_EQ(r.header("X-Xss-Protection"), "1; mode=block");
}

TEST_F(PageTest, HomePageHeadAndBody) {
  Client c;
  c.send("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
  auto r = c.read_reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(names(*r), kHeadOrder);
  expect_six(*r);
  EXPECT_EQ(r->header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_TRUE(std::regex_match(r->header("Date"), kDate)) << r->header("Date");
  // The four-digit year replaces a nine-byte placeholder, so 539 bytes sent mean a template of
  // 544. Any change to the template's length must be repeated here.
  EXPECT_EQ(r->header("Content-Length"), "539");
  EXPECT_EQ(r->body, expected_page());
  // The connection must still be open after 100 ms, since HTTP/1.1 keeps it alive by default.
  EXPECT_FALSE(c.closed_by_peer(100));
}

TEST_F(PageTest, QueryStringChangesNothing) {
  Client c;
  c.send("GET /?a=1&b=%20 HTTP/1.1\r\nHost: x\r\n\r\n");
  auto r = c.read_reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(r->body, expected_page());
}

// The route needs both the exact method and the exact path: HEAD, POST and lower-case "get" on "/"
// are answered like an unknown path.
TEST_F(PageTest, NotFoundAnswers) {
  struct Case {
    const char* request;
    bool head;
  } cases[] = {
      {"HEAD / HTTP/1.1\r\nHost: x\r\n\r\n", true},           {"GET /missing HTTP/1.1\r\nHost: x\r\n\r\n", false},
      {"GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n", false}, {"POST / HTTP/1.1\r\nHost: x\r\n\r\n", false},
      {"OPTIONS / HTTP/1.1\r\nHost: x\r\n\r\n", false},       {"get / HTTP/1.1\r\nHost: x\r\n\r\n", false},
      {"GET /blog HTTP/1.1\r\nHost: x\r\n\r\n", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.request);
    Client c;
    c.send(k.request);
    // The flag is needed for HEAD: the reply announces 18 bytes but sends none, and the reader
    // would otherwise wait for them until its time-out.
    auto r = c.read_reply(k.head);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status_line, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(names(*r), kHeadOrder);
    expect_six(*r);
    EXPECT_EQ(r->header("Content-Type"), "text/plain");
    EXPECT_EQ(r->header("Content-Length"), "18");
    // A known path with the wrong method gets a plain 404, not a 405 with a list of allowed
    // methods.
    EXPECT_FALSE(r->has("Allow"));
    if (!k.head) {
      EXPECT_EQ(r->body, "404 page not found");
    }
    EXPECT_FALSE(c.closed_by_peer(50));
  }
}

// The first two requests reuse the connection one after the other; the next three go out in a
// single send, and their replies must come back in the same order.
TEST_F(PageTest, KeepAliveAndPipelining) {
  Client c;
  c.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  auto a = c.read_reply();
  c.send("GET /missing HTTP/1.1\r\nHost: x\r\n\r\n");
  auto b = c.read_reply();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(b->status_line, "HTTP/1.1 404 Not Found");
  c.send("GET / HTTP/1.1\r\nHost: x\r\n\r\nGET /x HTTP/1.1\r\nHost: x\r\n\r\nGET / HTTP/1.1\r\nHost: x\r\n\r\n");
  auto r1 = c.read_reply(), r2 = c.read_reply(), r3 = c.read_reply();
  ASSERT_TRUE(r1 && r2 && r3);
  EXPECT_EQ(r1->status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(r2->status_line, "HTTP/1.1 404 Not Found");
  // Comparing the last body in full shows that no bytes of the earlier replies were left over or
  // missing.
  EXPECT_EQ(r3->body, expected_page());
}

// HTTP/1.0 closes by default and HTTP/1.1 stays open, and a Connection field in the request
// reverses either one. The reply carries that field just in the two reversed cases.
TEST_F(PageTest, Http10ClosesUnlessKeepAlive) {
  {
    Client c;
    c.send("GET / HTTP/1.0\r\n\r\n");
    auto r = c.read_reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status_line, "HTTP/1.0 200 OK");
    EXPECT_FALSE(r->has("Connection"));
    EXPECT_TRUE(c.closed_by_peer());
  }
  {
    Client c;
    c.send("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    auto r = c.read_reply();
    ASSERT_TRUE(r);
    // The Connection field comes last, after the fields listed in kHeadOrder.
    EXPECT_EQ(r->headers.back().first, "Connection");
    EXPECT_EQ(r->header("Connection"), "keep-alive");
    EXPECT_FALSE(c.closed_by_peer(100));
  }
  {
    Client c;
    c.send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    auto r = c.read_reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->headers.back().first, "Connection");
    EXPECT_EQ(r->header("Connection"), "close");
    EXPECT_TRUE(c.closed_by_peer());
  }
}

}  // namespace
}  // namespace sorvel::e2e
