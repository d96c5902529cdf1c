// The access line: latency text, layout, colours, quoted path, the colour
// decision, and the line a router writes per request.
#include "sorvel/router/access_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "recording_response.h"
#include "sorvel/base/clock.h"
#include "sorvel/base/console.h"
#include "sorvel/base/mode.h"
#include "sorvel/router/latency.h"
#include "sorvel/router/recovery.h"
#include "sorvel/router/router.h"

namespace sorvel::router {
namespace {

// Checks the access line from its parts up to the line a router prints. The first tests pass plain
// values to the formatting functions and compare whole strings, with sample() as the common
// starting point. The colour decision is tried on real descriptors. The fixture then runs requests
// through a router whose logger encloses the recovery and the handler, and reads the captured
// standard output. Stamp and latency vary between runs, so strip() cuts them out by column before
// comparing.
TEST(Latency, Text) {
  constexpr int64_t s = 1'000'000'000;
  // Below a minute the text is exact, without trailing zeros: 52120 gives 52.12µs. From a minute
  // on the fraction is cut, not rounded: 61.5 s gives 1m1s, and INT64_MAX, which ends in 16.85 s,
  // gives 16s.
  struct Case {
    int64_t ns;
    const char* text;
  } cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {850, "850ns"},
      {999, "999ns"},
      {1'000, "1µs"},
      {52'125, "52.125µs"},
      {52'120, "52.12µs"},
      {999'999, "999.999µs"},
      {1'500'000, "1.5ms"},
      {1'000'001, "1.000001ms"},
      {999'999'999, "999.999999ms"},
      {s, "1s"},
      {12'345'678'901, "12.345678901s"},
      {59'999'999'999, "59.999999999s"},
      {60 * s, "1m0s"},
      {60 * s + 1, "1m0s"},  // above a minute: whole seconds
      {61 * s + s / 2, "1m1s"},
      {3600 * s, "1h0m0s"},
      {(2 * 3600 + 3 * 60 + 4) * s + 900'000'000, "2h3m4s"},
      {INT64_MAX, "2562047h47m16s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ns);
    LatencyText buf;
    EXPECT_EQ(latency_text(c.ns, buf), c.text);
  }
  LatencyText buf;
  // Unlike latency_text, duration_text keeps the fraction above a minute, and it is also checked
  // with a negative value.
  EXPECT_EQ(duration_text(60 * s + 500'000'000, buf), "1m0.5s");
  EXPECT_EQ(duration_text(-1'500'000, buf), "-1.5ms");
}

AccessLineValues sample() {
  AccessLineValues v;
  v.end = "2024/05/06 - 07:08:09";
  v.status = 200;
  v.latency = 52'125;
  v.client = "127.0.0.1";
  v.method = "GET";
  v.path = "/";
  return v;
}

TEST(AccessLine, Layout) {
  // Latency is right-aligned to 13 characters and the client to 15; the method is left-aligned to
  // 7. The latency width counts characters, not bytes: 52.125µs has 8 characters in 9 bytes and
  // gets 5 spaces of padding, plus the separating one.
  EXPECT_EQ(access_line(sample(), false),
            "[access] 2024/05/06 - 07:08:09 | 200 |      52.125µs |       127.0.0.1 | GET      \"/\"\n");
  EXPECT_EQ(access_line(sample(), true),
            "[access] 2024/05/06 - 07:08:09 |\x1b[97;42m 200 \x1b[0m|      52.125µs |       127.0.0.1 |"
            "\x1b[97;44m GET     \x1b[0m \"/\"\n");

  // Values that do not fit their fields: an 8-letter method pushes the path along instead of being
  // cut, an empty client leaves 15 spaces, and a one-digit status is padded to three. The error
  // text follows the line as given, with its own newline.
  AccessLineValues v = sample();
  v.method = "PROPFIND";
  v.client = "";
  v.status = 7;
  v.errors = "Error #01: boom\n";
  EXPECT_EQ(
      access_line(v, false),
      "[access] 2024/05/06 - 07:08:09 |   7 |      52.125µs |                 | PROPFIND  \"/\"\nError #01: boom\n");
  EXPECT_EQ(access_line(v, true),
            "[access] 2024/05/06 - 07:08:09 |\x1b[97;41m   7 \x1b[0m|      52.125µs |                 |"
            "\x1b[0m PROPFIND \x1b[0m \"/\"\nError #01: boom\n");

  v = sample();
  v.client = "2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff";  // longer than its field: written whole
  // The latency set next has exactly 13 characters and so fills its field without padding.
  v.latency = 12'345'678'901;
  EXPECT_EQ(access_line(v, false),
            "[access] 2024/05/06 - 07:08:09 | 200 | 12.345678901s | 2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff | GET      "
            "\"/\"\n");
}

TEST(AccessLine, Colours) {
  // Status colours go by hundreds, and codes outside 100 to 499, here 99, 500 and 600, share one.
  // A method that is not recognised gets the plain reset sequence; lower-case get is such a
  // method.
  struct Case {
    int status;
    const char* method;
    const char* status_colour;
    const char* method_colour;
  } cases[] = {
      {100, "POST", "\x1b[90;47m", "\x1b[97;46m"},   {204, "PUT", "\x1b[97;42m", "\x1b[90;43m"},
      {301, "DELETE", "\x1b[90;47m", "\x1b[97;41m"}, {404, "PATCH", "\x1b[90;43m", "\x1b[97;42m"},
      {500, "HEAD", "\x1b[97;41m", "\x1b[97;45m"},   {99, "OPTIONS", "\x1b[97;41m", "\x1b[90;47m"},
      {600, "get", "\x1b[97;41m", "\x1b[0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    AccessLineValues v = sample();
    v.status = c.status;
    v.method = c.method;
    std::string line = access_line(v, true);
    EXPECT_NE(line.find(std::string("|") + c.status_colour + " "), std::string::npos);
    EXPECT_NE(line.find(std::string("|") + c.method_colour + " " + c.method), std::string::npos);
  }
}

TEST(AccessLine, QuotedPath) {
  // The quoting works on path and query together. Quotes, backslashes, control bytes and invalid
  // UTF-8 are escaped, while the valid pair c3 a9 stays. Split between path and query, the same
  // two bytes are separated by the question mark, so each is escaped by itself.
  struct Case {
    std::string path;
    const char* query;
    const char* shown;
  } cases[] = {
      {"/", "a=1", R"("/?a=1")"},
      {"/", "", R"("/")"},
      {"/a b", "q=%20", R"("/a b?q=%20")"},
      {"/\"", "", R"("/\"")"},
      {"/\\", "", R"("/\\")"},
      {"/\n", "", R"("/\n")"},
      {"/\x7f", "", R"("/\x7f")"},
      {"/\xff", "", R"("/\xff")"},
      {"/\xc3\xa9", "", "\"/\xc3\xa9\""},
      {"/\xc3", "\xa9", R"("/\xc3?\xa9")"},
      {"/a", "x=\"1\"", R"("/a?x=\"1\"")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    AccessLineValues v = sample();
    v.path = c.path;
    v.raw_query = c.query;
    std::string line = access_line(v, false);
    // The text searched for is 10 characters long, so the rest starts at the opening quote.
    EXPECT_EQ(line.substr(line.find(" GET      ") + 10), std::string(c.shown) + "\n");
  }
}

TEST(AccessLine, LongLineSpillsWhole) {
  AccessLineValues v = sample();
  std::string path = "/" + std::string(5000, 'x');
  v.path = path;
  std::string line = access_line(v, false);
  // 87 is the byte length of the sample line with the path \"/\", counting µ as two bytes; the
  // 5000 added characters must all be there.
  EXPECT_EQ(line.size(), 87 + 5000u);
  EXPECT_EQ(line.substr(line.size() - 4), "xx\"\n");

  // A method too long for the line's room: the part before the path spills too.
  v = sample();
  const std::string method(600, 'M');
  v.method = method;
  EXPECT_EQ(access_line(v, false),
            "[access] 2024/05/06 - 07:08:09 | 200 |      52.125\xc2\xb5s |       127.0.0.1 | " + method + "  \"/\"\n");
  EXPECT_EQ(access_line(v, true),
            "[access] 2024/05/06 - 07:08:09 |\x1b[97;42m 200 \x1b[0m|      52.125\xc2\xb5s |"
            "       127.0.0.1 |\x1b[0m " +
                method + " \x1b[0m \"/\"\n");
}

TEST(AccessLog, ColourDecision) {
  int null_fd = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(null_fd, 0);
  EXPECT_FALSE(decide_colour(null_fd, nullptr));
  ::close(null_fd);

  // A pseudo-terminal gives the test a real terminal even where the run has none. grantpt and
  // unlockpt must come before its other end is opened, and O_NOCTTY keeps either end from becoming
  // the controlling terminal.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  int tty = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(tty, 0);
  EXPECT_TRUE(decide_colour(tty, nullptr));
  EXPECT_TRUE(decide_colour(tty, ""));
  EXPECT_TRUE(decide_colour(tty, "xterm"));
  // The comparison is case-sensitive: of the values tried on a terminal, just the exact word dumb
  // turns colour off.
  EXPECT_TRUE(decide_colour(tty, "DUMB"));
  EXPECT_FALSE(decide_colour(tty, "dumb"));
  ::close(tty);
  ::close(master);
}

// A router with the two default middlewares and a configurable handler.
struct AccessLogRouterTest : ::testing::Test {
  std::string out;
  Router r;
  // The routes call through this member at request time, so a test can replace the handler after
  // SetUp has registered them.
  HandlerFunc handler = [](Context&) {};
  void SetUp() override {
    // Debug mode prints warnings to the same standard output, which would mix with the access
    // lines. The mode is shared by the whole process, so TearDown puts it back.
    set_mode(Mode::release);
    capture_stdout_for_testing(&out);
    r.use({make_access_logger(false), make_recovery()});
    r.add_route("GET", "/", {[this](Context& c) { handler(c); }}, "index");
    r.add_route("GET", "/assets/*filepath", {[this](Context& c) { handler(c); }}, "static");
  }
  void TearDown() override {
    capture_stdout_for_testing(nullptr);
    set_mode(Mode::debug);
  }
  // The access line after the time stamp and before the latency, and the rest after the latency.
  std::string serve(const char* method, const char* path, const char* peer = "127.0.0.1:4000",
                    const char* query = nullptr, const char* xff = nullptr) {
    http::Request req;
    req.method = method;
    req.path = path;
    req.has_query = query != nullptr;
    req.raw_query = query ? query : "";
    req.peer_addr = peer;
    if (xff) req.header.fields().push_back({"X-Forwarded-For", xff});
    testing::RecordingResponse resp;
    // The capture appends, so without this a second call in the same test would return the earlier
    // lines too.
    out.clear();
    r.serve(req, resp);
    return out;
  }
};

// Drops the time stamp and latency, which vary.
std::string strip(const std::string& line) {
  if (line.rfind("[access] ", 0) != 0 || line.size() < 61) return "unexpected: " + line;
  // The stamp ends before column 30, the status part fills columns 31 to 38, and the latency field
  // starts at 39. The first bar found from there closes the latency, so the result reads \"| 200 |
  // |\" followed by the client.
  size_t after_latency = line.find(" | ", 39);
  return line.substr(31, 8) + line.substr(after_latency + 1);
}

TEST_F(AccessLogRouterTest, OneLinePerRequest) {
  EXPECT_EQ(strip(serve("GET", "/", "127.0.0.1:4000", "a=1")), "| 200 | |       127.0.0.1 | GET      \"/?a=1\"\n");
  EXPECT_EQ(strip(serve("GET", "/", "127.0.0.1:4000", "")), "| 200 | |       127.0.0.1 | GET      \"/\"\n");
  EXPECT_EQ(strip(serve("HEAD", "/")), "| 404 | |       127.0.0.1 | HEAD     \"/\"\n");
  EXPECT_EQ(strip(serve("get", "/", "[::1]:4000")), "| 404 | |             ::1 | get      \"/\"\n");
  // An address with a zone is not shown as a client; the field stays blank.
  EXPECT_EQ(strip(serve("GET", "/x", "[fe80::1%eth0]:4000")), "| 404 | |                 | GET      \"/x\"\n");
  // No proxy range has been set in this test, so the forwarded address is ignored and the peer is
  // shown.
  EXPECT_EQ(strip(serve("GET", "/", "127.0.0.1:4000", nullptr, "203.0.113.7")),
            "| 200 | |       127.0.0.1 | GET      \"/\"\n");
  // A redirect runs no chain and gets no line.
  EXPECT_EQ(serve("GET", "/assets"), "");
}

TEST_F(AccessLogRouterTest, TrustedPeerAndErrors) {
  ASSERT_FALSE(r.trusted_proxies().set({"10.0.0.0/8"}));
  EXPECT_EQ(strip(serve("GET", "/", "10.0.0.5:1", nullptr, "203.0.113.7, 10.0.0.9")),
            "| 200 | |     203.0.113.7 | GET      \"/\"\n");
  handler = [](Context& c) {
    c.record_error(Error("template: index.html:3: boom"));
    c.record_error(Error("second"));
    // An entry of type 2 is put in directly, as record_error makes private ones; the line must
    // leave it out.
    c.errors().entries().push_back(ErrorEntry{Error("public"), 2, {}});
  };
  EXPECT_EQ(strip(serve("GET", "/")),
            "| 200 | |       127.0.0.1 | GET      \"/\"\nError #01: template: index.html:3: boom\nError #02: second\n");
}

TEST_F(AccessLogRouterTest, LatencyCoversTheChain) {
  handler = [](Context&) { ::usleep(20'000); };
  std::string line = serve("GET", "/");
  ASSERT_GT(line.size(), 60u);
  // The latency field starts at column 39; 14 bytes hold its 13 characters even when µ takes two.
  // A sleep of 20 ms has to show up in milliseconds.
  std::string latency = line.substr(39, 14);
  EXPECT_NE(latency.find("ms"), std::string::npos) << latency;
}

// The stamp is the second the request ended in, also when the chain ran
// into the next second; the handler sees the request's wall time.
TEST_F(AccessLogRouterTest, StampOfTheEnd) {
  WallTime seen{}, finished{};
  handler = [&](Context& c) {
    seen = c.wall_time();
    // Sleeping 5 ms past the next full second makes start and end fall in different seconds: a
    // handler entered at 9.300 wakes at 10.005 or later.
    const auto next_second = std::chrono::ceil<std::chrono::seconds>(std::chrono::system_clock::now());
    std::this_thread::sleep_until(next_second + std::chrono::milliseconds(5));
    finished = std::chrono::system_clock::now();
    EXPECT_EQ(c.wall_time(), seen);
  };
  std::string line = serve("GET", "/");
  const WallTime after = std::chrono::system_clock::now();
  ASSERT_GT(line.size(), 30u);
  const std::string stamp = line.substr(9, 21);
  // The logger takes its stamp between finished and after, so it must lie between their two
  // stamps. The fields have fixed widths and run from year to second, so comparing text compares
  // times.
  EXPECT_GE(stamp, access_stamp(local_time(finished))) << line;
  EXPECT_LE(stamp, access_stamp(local_time(after))) << line;
  EXPECT_LT(access_stamp(local_time(seen)), access_stamp(local_time(finished)));
}

}  // namespace
}  // namespace sorvel::router
