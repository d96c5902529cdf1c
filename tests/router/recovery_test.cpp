// Failure recovery: the answer, the report and the access line after a
// failure, the broken-connection test, the request dump, and a connection's
// task torn down under it.
#include "sorvel/router/recovery.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "../httpserver/harness.h"
#include "recording_response.h"
#include "sorvel/base/console.h"
#include "sorvel/base/failure.h"
#include "sorvel/base/mode.h"
#include "sorvel/router/access_log.h"
#include "sorvel/router/request_dump.h"
#include "sorvel/router/router.h"

namespace sorvel::router {
namespace {

// Builds the failure that a write to a closed peer produces: a network operation error wrapping a
// system call error with EPIPE.
Error broken_pipe() {
  return Error::net("write", "tcp", "127.0.0.1:8080->127.0.0.1:5000", Error::syscall("write", EPIPE));
}

// Two things are needed: a network operation error on the outside, and a system call error with
// EPIPE or ECONNRESET within it, at any depth. The message text does not count, so a plain "broken
// pipe" is not recognised.
TEST(Recovery, BrokenConnectionTest) {
  struct Case {
    Error err;
    bool broken;
  } cases[] = {
      {broken_pipe(), true},
      {Error::net("read", "tcp", "", Error::syscall("read", ECONNRESET)), true},
      {Error::net("write", "tcp", "", Error::net("inner", "tcp", "", Error::syscall("writev", EPIPE))), true},
      {Error::net("write", "tcp", "", Error("write: broken pipe")), false},  // no system-call error inside
      {Error::net("write", "tcp", "", Error::syscall("write", ETIMEDOUT)), false},
      {Error::syscall("write", EPIPE), false},  // not a network operation error
      {Error("broken pipe"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err.text());
    EXPECT_EQ(is_broken_connection(c.err), c.broken);
  }
}

// Fields come out sorted by name, while equal names keep their order, so X-B stays 2 before 1.
// Trailer is left out, and outer white space is trimmed.
TEST(RequestDump, Form) {
  http::Request req;
  req.method = "POST";
  req.target = "/a%20b?x=1";
  req.major = 1;
  req.minor = 1;
  req.host = "example.com";
  req.transfer_encoding = {"gzip", "chunked"};
  // Masking goes by field name: the three credential fields show "*", but X-Colon keeps a value
  // that merely looks like one. In X-Multi the carriage return and line feed each become a space,
  // so a value cannot start a new line in the dump.
  req.header.fields() = {
      {"X-B", "2"},
      {"Accept", "  text/html\t"},
      {"X-B", "1"},
      {"Authorization", "Basic c2VjcmV0"},
      {"Proxy-Authorization", "Basic c2VjcmV0"},
      {"Cookie", "session=secret"},
      {"Trailer", "X"},
      {"X-Multi", "a\r\nb"},
      {"X-Colon", "Authorization: x"},
  };
  EXPECT_EQ(request_dump(req),
            "POST /a%20b?x=1 HTTP/1.1\r\n"
            "Host: example.com\r\n"
            "Transfer-Encoding: gzip,chunked\r\n"
            "Accept: text/html\r\n"
            "Authorization: *\r\n"
            "Cookie: *\r\n"
            "Proxy-Authorization: *\r\n"
            "X-B: 2\r\n"
            "X-B: 1\r\n"
            "X-Colon: Authorization: x\r\n"
            "X-Multi: a  b\r\n"
            "\r\n");

  // An unset method is shown as GET, and an empty host gives no Host line.
  http::Request old;
  old.target = "/";
  old.major = 1;
  old.minor = 0;
  EXPECT_EQ(request_dump(old), "GET / HTTP/1.0\r\n\r\n");

  // The target already names the host, so no Host line is added although the host is set.
  http::Request absolute;
  absolute.method = "GET";
  absolute.target = "http://h/x";
  absolute.host = "h";
  EXPECT_EQ(request_dump(absolute), "GET http://h/x HTTP/1.1\r\n\r\n");
}

// A router with the default middlewares, a header middleware and the handler under test.
struct RecoveryTest : ::testing::Test {
  // Declared first because both captures write into it. Sharing one string is what lets tests
  // compare the order of report, warning and access line.
  std::string console;  // both streams, in order of writing
  Router r;
  HandlerFunc handler;
  testing::RecordingResponse resp;

  void SetUp() override {
    set_mode(Mode::debug);
    capture_stdout_for_testing(&console);
    capture_stderr_for_testing(&console);
    // The order matters: recovery runs inside the logger, so the access line shows the status
    // after a failure was handled. The header is set inside recovery but before the handler, so it
    // is already held when the handler throws.
    r.use({make_access_logger(false), make_recovery(), [](Context& c) {
             c.set_header("X-Frame-Options", "DENY");
             c.next();
           }});
    r.add_route("GET", "/", {[this](Context& c) { handler(c); }}, "index");
  }
  void TearDown() override {
    capture_stdout_for_testing(nullptr);
    capture_stderr_for_testing(nullptr);
  }
  void serve() {
    http::Request req;
    req.method = "GET";
    req.target = "/";
    req.path = "/";
    req.host = "localhost:8080";
    req.peer_addr = "127.0.0.1:5000";
    // The credential is there to show that reports mask it; kDump below expects "*" in its place.
    req.header.fields() = {{"Authorization", "Bearer secret"}, {"User-Agent", "test"}};
    console.clear();
    r.serve(req, resp);
  }
};

constexpr const char* kDump = "GET / HTTP/1.1\r\nHost: localhost:8080\r\nAuthorization: *\r\nUser-Agent: test\r\n\r\n";
// Matches text at the start of s against a pattern in which '#' stands for a
// digit; on success drops the matched part from s.
bool consume(std::string& s, std::string_view pattern) {
  // The length check comes first so that the loop cannot read past the end. A mismatch returns
  // before anything is erased, so the caller's text stays whole for the failure message.
  if (s.size() < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    bool ok = pattern[i] == '#' ? (s[i] >= '0' && s[i] <= '9') : s[i] == pattern[i];
    if (!ok) return false;
  }
  s.erase(0, pattern.size());
  return true;
}
constexpr std::string_view kReportHead = "\n\n\x1b[31m####/##/## ##:##:## ";
constexpr std::string_view kRecoveryHead = "[Recovery] ####/##/## - ##:##:## panic recovered:\n";

// Kept out of line so that the function has its own stack frame, which the report names. The test
// also looks for the text of this throw statement, so changing it means changing the expectation.
__attribute__((noinline)) void fail_in_handler() { throw std::runtime_error("handler failed"); }

// Nothing has been sent when the handler fails, so recovery can still answer 500. The headers set
// earlier stay and go out with it.
TEST_F(RecoveryTest, BeforeCommit) {
  handler = [](Context& c) {
    c.set_header("Content-Type", "text/plain");
    fail_in_handler();
  };
  serve();
  EXPECT_EQ(resp.status, 500);
  EXPECT_EQ(resp.body, "");
  EXPECT_EQ(resp.committed_value("X-Frame-Options"), "DENY");
  EXPECT_EQ(resp.committed_value("Content-Type"), "text/plain");

  // The report (dump, failure text, stack lines from the raising function), then the access line.
  size_t access = console.find("[access] ");
  ASSERT_NE(access, std::string::npos) << console;
  std::string report = console.substr(0, access);
  std::string rest = report;
  ASSERT_TRUE(consume(rest, kReportHead) && consume(rest, kRecoveryHead)) << report;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: the
  // dump, then the failure text.
  ASSERT_EQ(rest.rfind(std::string(kDump) + "\nhandler failed\n", 0), 0u) << rest;
  EXPECT_NE(rest.find("recovery_test.cpp:"), std::string::npos) << rest;
  EXPECT_NE(rest.find("::fail_in_handler(): "), std::string::npos) << rest;
  EXPECT_NE(rest.find("throw std::runtime_error(\"handler failed\");"), std::string::npos) << rest;
  // The reset sequence and line break are 5 bytes; the report has to end with them so that its
  // colour does not run into the access line.
  EXPECT_EQ(rest.substr(rest.size() - 5), "\x1b[0m\n");
  EXPECT_NE(console.find("| 500 |", access), std::string::npos);
}

// Release mode keeps the report but drops the request dump, so the failure text follows the
// heading directly. An int carries no message, so a fixed sentence takes its place.
TEST_F(RecoveryTest, ReleaseModeReportHasNoDump) {
  set_mode(Mode::release);
  handler = [](Context&) { throw 42; };
  serve();
  EXPECT_EQ(resp.status, 500);
  std::string rest = console;
  ASSERT_TRUE(consume(rest, kReportHead) && consume(rest, kRecoveryHead) &&
              consume(rest, "unknown failure: the thrown value is not an exception\n"))
      << console;
  EXPECT_EQ(console.find("Authorization"), std::string::npos);
  EXPECT_NE(console.find("| 500 |"), std::string::npos);
}

// The write has already committed 200, so the 500 from recovery cannot take effect. The client
// keeps the partial body, the console gets a warning, and the access line reports the status
// really sent.
TEST_F(RecoveryTest, AfterCommit) {
  handler = [](Context& c) {
    (void)c.writer().write("partial");
    throw ErrorException(Error("late failure"));
  };
  serve();
  EXPECT_EQ(resp.status, 200);
  EXPECT_EQ(resp.body, "partial");
  EXPECT_NE(console.find("\nlate failure\n"), std::string::npos);
  size_t warning =
      console.find("[debug] [WARNING] Headers were already written. Wanted to override status code 200 with 500\n");
  size_t access = console.find("[access] ");
  EXPECT_NE(warning, std::string::npos) << console;
  EXPECT_LT(warning, access);
  EXPECT_NE(console.find("| 200 |", access), std::string::npos);
}

// When the peer is gone there is no use in a 500. The report has no recovery heading, just the
// failure text and the dump, which appears here in both modes.
TEST_F(RecoveryTest, BrokenConnection) {
  for (Mode mode : {Mode::debug, Mode::release}) {
    set_mode(mode);
    // The fixture's response still holds the round before, so each mode starts with a fresh one.
    resp = testing::RecordingResponse();
    handler = [](Context& c) {
      // This sets the status without sending it, so seeing 201 later shows that recovery did not
      // replace it.
      c.status(201);
      throw ErrorException(broken_pipe());
    };
    serve();
    // Nothing written by the recovery; the router's closing commit sends the held status.
    EXPECT_EQ(resp.status, 201);
    EXPECT_EQ(resp.body, "");
    std::string text = broken_pipe().text();
    std::string rest = console;
    ASSERT_TRUE(consume(rest, kReportHead)) << console;
    std::string report = text + "\n" + kDump + "\x1b[0m\n";
    ASSERT_EQ(rest.substr(0, report.size()), report);
    std::string line = rest.substr(report.size());
    EXPECT_EQ(line.rfind("[access] ", 0), 0u);
    EXPECT_NE(line.find("| 201 |"), std::string::npos);
    // Skips the quoted path and its line break, 4 characters in all. The failure was also recorded
    // on the context, so the logger lists it under the access line.
    EXPECT_EQ(line.substr(line.find("\"/\"\n") + 4), "Error #01: " + text + "\n");
  }
}

TEST_F(RecoveryTest, NoFailureNoReport) {
  handler = [](Context& c) { (void)c.writer().write("ok"); };
  serve();
  EXPECT_EQ(resp.status, 200);
  // The access line being the very first output means that no report came before it.
  EXPECT_EQ(console.rfind("[access] ", 0), 0u);
}

// A thrown string, literal or string view has no what(), yet its text must appear as the failure
// text, unlike the int above. The dump in front of it is there because SetUp selects debug mode.
TEST_F(RecoveryTest, RaisedTextIsTheFailureText) {
  struct Case {
    std::function<void()> raise;
    std::string text;
  } cases[] = {
      {[] { throw std::string("text raised"); }, "text raised"},
      {[] { throw "literal raised"; }, "literal raised"},
      {[] { throw std::string_view("view raised"); }, "view raised"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    resp = testing::RecordingResponse{};
    // The reference to k is good for as long as it is needed, since serve() runs the handler
    // within the same round.
    handler = [&k](Context&) { k.raise(); };
    serve();
    EXPECT_EQ(resp.status, 500);
    EXPECT_NE(console.find(std::string(kDump) + "\n" + k.text + "\n"), std::string::npos) << console;
  }
}

int g_deep_call_line = 0;

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

__attribute__((noinline)) int fail_deep(int depth) {
  if (depth == 0) throw std::runtime_error("deep failure");
  g_deep_call_line = __LINE__ + 1;
  int r = fail_deep(depth - 1);
  asm volatile("");  // keeps the call from becoming a tail call
  return r + 1;
}

// The stack lines hold every frame, from the raising function to the
// outermost one, however deep the failure was raised.
TEST_F(RecoveryTest, ReportCarriesEveryFrame) {
  handler = [](Context&) { fail_deep(200); };
  serve();
  size_t access = console.find("[access] ");
  ASSERT_NE(access, std::string::npos) << console;
  const std::string report = console.substr(0, access);
  // Each frame of the recursion: its place, then its function and source line.
  const std::string call = "recovery_test.cpp:" + std::to_string(g_deep_call_line) + " (";
  const std::string source = ": int r = fail_deep(depth - 1);\n";
  EXPECT_EQ(count(report, call), 200u);
  EXPECT_EQ(count(report, source), 200u);
  // Then the frames further out, the test body's among them.
  size_t last = report.rfind(source);
  ASSERT_NE(last, std::string::npos);
  EXPECT_NE(report.find("ReportCarriesEveryFrame", last), std::string::npos) << report.substr(last);
}

// The server goes away while a handler waits to write to a client that reads
// nothing: the unwinding of the connection's task passes through the
// recovery untouched (no report, no answer of its own) and ends the task.
TEST(RecoveryTeardown, TaskTeardownPassesThrough) {
  set_mode(Mode::debug);
  struct Console {
    std::string text;  // both streams
    Console() {
      capture_stdout_for_testing(&text);
      capture_stderr_for_testing(&text);
    }
    ~Console() {
      capture_stdout_for_testing(nullptr);
      capture_stderr_for_testing(nullptr);
    }
  } console;
  std::atomic<int> blocks{0};
  {
    Router r;
    r.use({make_access_logger(false), make_recovery()});
    r.add_route("GET", "/", {[&blocks](Context& c) {
                  const std::string block(64 << 10, 'x');
                  // At most 256 MiB: far more than the sockets between hold.
                  for (int i = 0; i < 4096 && !c.writer().write(block).err; ++i) ++blocks;
                }},
                "big");
    std::unique_ptr<testing::Client> client;  // outlives the server: it never reads, never closes
    testing::TestServer server(r, 1);
    client = std::make_unique<testing::Client>(server.port());
    client->send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    // Wait until the writes have stopped: the handler's task is parked on a full socket.
    for (int last = -1, i = 0; i < 100 && (blocks == 0 || blocks != last); ++i) {
      last = blocks;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(blocks, 0);
    ASSERT_LT(blocks, 4096);
  }  // the server and its loop go first
  EXPECT_EQ(console.text.find("panic recovered"), std::string::npos) << console.text;
  EXPECT_EQ(console.text.find("[access] "), std::string::npos) << console.text;
}

}  // namespace
}  // namespace sorvel::router
