// Request context: chain walking, abort, response writer states, headers,
// path parameters and the error list.
#include "sorvel/router/context.h"

#include <gtest/gtest.h>

#include "recording_response.h"
#include "sorvel/base/console.h"
#include "sorvel/base/mode.h"
#include "sorvel/router/router.h"

namespace sorvel::router {
namespace {

// Drives a request context directly, without routing a request, against a response that records
// what was committed. Each test gets a context bound to the fixture's request and response. run()
// sets a chain, starts it and then commits, so a chain that writes nothing still produces a
// status. Tests that need a second response call reset() themselves and go on with the same
// context, as happens between requests.
struct Fixture : ::testing::Test {
  Router router;
  // Declared after the router because it takes the router's address.
  Context c{&router};
  http::Request req;
  testing::RecordingResponse resp;
  std::string out;
  void SetUp() override {
    // The mode outlives a test, and HeldStatusRules leaves it at release, so it is set again here;
    // the warnings expected below appear in debug mode.
    set_mode(Mode::debug);
    capture_stdout_for_testing(&out);
    c.reset(&req, &resp);
  }
  void TearDown() override { capture_stdout_for_testing(nullptr); }
  void run(const HandlersChain& chain) {
    // The context gets a pointer to the chain, so the chain has to live until next() returns.
    c.set_chain(&chain);
    c.next();
    c.writer().commit();
  }
};

using ContextTest = Fixture;

TEST_F(ContextTest, EveryHandlerRunsOnceWhateverPassesControl) {
  std::string trace;
  HandlersChain chain = {
      [&](Context& x) {
        trace += "a(";
        x.next();
        trace += ")a";
      },
      [&](Context& x) {
        // The first next() runs c, and since c returns without passing control the loop goes on to
        // d. The second finds the chain used up, which gives a(bcd)a.
        trace += "b";
        x.next();
        x.next();
      },                                // second pass control runs nothing
      [&](Context&) { trace += "c"; },  // returns without passing control
      [&](Context&) { trace += "d"; },
  };
  run(chain);
  EXPECT_EQ(trace, "a(bcd)a");
  EXPECT_EQ(resp.status, 200);
  EXPECT_EQ(c.writer().size(), 0);
}

// The position is a signed 8-bit number: passing control again and again
// wraps it below zero, which must be a failure the recovery can catch, never
// a handler looked up at a negative index.
TEST_F(ContextTest, PositionThatWrapsIsAFailure) {
  for (bool aborted : {false, true}) {
    SCOPED_TRACE(aborted ? "after abort" : "past the chain");
    int runs = 0;
    HandlersChain chain = {[&](Context& x) {
      ++runs;
      if (aborted) x.abort();
      // A signed 8-bit position ends at 127, so 300 steps overflow it from either starting point.
      // The failure must come before the position climbs back to 0, where the handler would run
      // again.
      for (int i = 0; i < 300; ++i) x.next();
    }};
    c.reset(&req, &resp);
    c.set_chain(&chain);
    EXPECT_THROW(c.next(), std::out_of_range);
    EXPECT_EQ(runs, 1);
  }
}

TEST_F(ContextTest, AbortStopsLaterHandlersButEarlierOnesFinish) {
  std::string trace;
  HandlersChain chain = {
      [&](Context& x) {
        EXPECT_FALSE(x.is_aborted());
        x.next();
        trace += "logged";
      },
      [&](Context& x) { x.abort(); },
      [&](Context&) { trace += "never"; },
  };
  run(chain);
  EXPECT_EQ(trace, "logged");
  EXPECT_TRUE(c.is_aborted());
  EXPECT_EQ(resp.status, 200);
}

TEST_F(ContextTest, AbortWithStatusBeforeAndAfterBody) {
  HandlersChain before = {[](Context& x) {
    x.set_header("Expires", "0");
    x.abort_with_status(500);
  }};
  run(before);
  EXPECT_EQ(resp.status, 500);
  EXPECT_EQ(resp.body, "");
  EXPECT_EQ(resp.committed_value("Expires"), "0");
  EXPECT_EQ(c.index(), kAbortIndex + 1);  // the loop added one as the handler returned

  // The first response is already committed, so the second case needs a new one. Here the body
  // write commits 200 first, and the later 500 leaves just a warning.
  testing::RecordingResponse resp2;
  c.reset(&req, &resp2);
  HandlersChain after = {[](Context& x) {
    x.writer().write("partial");
    x.abort_with_status(500);
  }};
  run(after);
  EXPECT_EQ(resp2.status, 200);
  EXPECT_EQ(resp2.body, "partial");
  EXPECT_EQ(out, "[debug] [WARNING] Headers were already written. Wanted to override status code 200 with 500\n");
}

TEST_F(ContextTest, HeldStatusRules) {
  ResponseWriter& w = c.writer();
  EXPECT_EQ(w.size(), -1);
  EXPECT_FALSE(w.written());
  w.write_header(404);
  w.write_header(200);  // the last setting before the commit wins, silently
  // Zero and negative codes are ignored and leave the held 200 in place.
  w.write_header(0);
  w.write_header(-3);
  EXPECT_EQ(w.status(), 200);
  w.write("hello");
  EXPECT_EQ(w.size(), 5);
  w.write_header(200);  // same code: nothing
  EXPECT_EQ(out, "");
  w.write_header(500);
  EXPECT_EQ(w.status(), 200);
  EXPECT_EQ(resp.status, 200);
  // In release mode a refused override is not reported, so the output below still holds the single
  // warning for 500.
  set_mode(Mode::release);
  w.write_header(501);
  EXPECT_EQ(out, "[debug] [WARNING] Headers were already written. Wanted to override status code 200 with 500\n");
}

TEST_F(ContextTest, SetHeaderCanonicalReplaceDelete) {
  // Names are brought to one canonical form, so the second call replaces the first. An empty value
  // removes the field, and a name with a space, which has no canonical form, is kept as written.
  c.set_header("pragma", "a");
  c.set_header("Pragma", "no-cache");
  c.set_header("Expires", "0");
  c.set_header("Expires", "");
  c.set_header("X-XSS-Protection", "1; mode=block");
  c.set_header("Bad Name", "v");
  c.writer().commit();
  c.set_header("Late", "x");  // after the commit: not sent
  EXPECT_EQ(resp.committed_value("Pragma"), "no-cache");
  EXPECT_FALSE(resp.committed.has("Expires"));
  EXPECT_EQ(resp.committed_value("X-Xss-Protection"), "1; mode=block");
  ASSERT_NE(resp.committed.entries().size(), 0u);
  bool raw = false;
  for (const auto& e : resp.committed.entries()) raw |= e.name() == "Bad Name";
  EXPECT_TRUE(raw);
  EXPECT_FALSE(resp.committed.has("Late"));
}

TEST_F(ContextTest, ParamsAndErrors) {
  c.params().push_back({"filepath", "/css/site.css"});
  EXPECT_EQ(c.param("filepath"), "/css/site.css");
  // Parameter names are compared with case, and a missing one gives an empty string.
  EXPECT_EQ(c.param("FilePath"), "");
  EXPECT_EQ(c.errors().text(), "");
  c.record_error(Error("first"));
  c.record_error(Error("second"));
  EXPECT_EQ(c.errors().by_type(ErrorEntry::kPrivate).text(), "Error #01: first\nError #02: second\n");
  c.errors().entries()[0].meta = std::string("m");
  EXPECT_EQ(c.errors().text(), "Error #01: first\n     Meta: m\nError #02: second\n");
  EXPECT_TRUE(c.errors().by_type(2).empty());
  // Recording an empty error is itself a failure, raised as an exception and not silently skipped.
  EXPECT_THROW(c.record_error(Error()), NoErrorToRecord);
  try {
    c.record_error(Error());
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "err is nil");
  }
}

TEST_F(ContextTest, ResetForgetsThePreviousRequest) {
  c.params().push_back({"filepath", "/x"});
  c.record_error(Error("e"));
  c.writer().write_header(404);
  c.writer().commit();
  testing::RecordingResponse resp2;
  c.reset(&req, &resp2);
  EXPECT_EQ(c.param("filepath"), "");
  EXPECT_TRUE(c.errors().empty());
  EXPECT_EQ(c.writer().status(), 200);
  EXPECT_EQ(c.writer().size(), -1);
  // The position starts one before the first handler, because next() advances before it calls.
  EXPECT_EQ(c.index(), -1);
  EXPECT_FALSE(c.is_aborted());
}

}  // namespace
}  // namespace sorvel::router
