// Router core: registration (route lines and checks), lookup with the
// trailing-slash hint, dispatch and the not-found answer.
#include <gtest/gtest.h>

#include <functional>

#include "recording_response.h"
#include "sorvel/base/console.h"
#include "sorvel/base/mode.h"
#include "sorvel/router/router.h"

namespace sorvel::router {
namespace {

// Registers handlers on routers and checks the printed route lines, lookup results, served answers
// and registration errors. A route's chain is the middleware installed so far plus its own
// handlers, so the order of use() and add_route() decides what runs. A request without a route
// runs the router's current middleware and then gets a plain 404, if the status still is 404. The
// fixture holds only the debug mode and the console capture; each test builds its own Router, so
// registrations do not mix.
HandlerFunc noop() {
  return [](Context&) {};
}

struct RouterTest : ::testing::Test {
  std::string out;
  void SetUp() override {
    // One test switches to release mode, which would otherwise carry over and silence the debug
    // lines others compare.
    set_mode(Mode::debug);
    capture_stdout_for_testing(&out);
  }
  void TearDown() override { capture_stdout_for_testing(nullptr); }
};

// The method is padded to 6 characters and the path to 25, with a space after each. "/é" is two
// characters but three bytes in UTF-8, so padding by bytes would put its arrow one column too far
// left. The count of 4 is three middleware plus the route's own handler.
TEST_F(RouterTest, RouteLinesPadByCharacters) {
  Router r;
  r.use({noop(), noop(), noop()});
  r.add_route("GET", "/", {noop()}, "sorvel::site::IndexHandler");
  r.add_route("GET", "/assets/*filepath", {noop()}, "static");
  r.add_route("HEAD", "/assets/*filepath", {noop()}, "static");
  r.add_route("GET", "/é", {noop()}, "x");
  EXPECT_EQ(out,
            "[debug] GET    /                         --> sorvel::site::IndexHandler (4 handlers)\n"
            "[debug] GET    /assets/*filepath         --> static (4 handlers)\n"
            "[debug] HEAD   /assets/*filepath         --> static (4 handlers)\n"
            "[debug] GET    /é                        --> x (4 handlers)\n");
}

TEST_F(RouterTest, NoRouteLinesOutsideDebugMode) {
  set_mode(Mode::release);
  Router r;
  r.add_route("GET", "/", {noop()}, "x");
  EXPECT_EQ(out, "");
}

TEST_F(RouterTest, LookupAndHint) {
  Router r;
  r.add_route("GET", "/", {noop()}, "a");
  r.add_route("GET", "/assets/*filepath", {noop()}, "b");
  r.add_route("HEAD", "/assets/*filepath", {noop()}, "b");
  struct Case {
    const char* method;
    const char* path;
    const char* pattern;  // nullptr: no route
    // True when adding or removing one final slash would reach a route of the same method:
    // "/assets" gains one, "//" loses one. HEAD has no "/" route, so "//" gives no hint there.
    bool hint;
    // The captured value keeps its leading slash, so "/assets/" yields "/" and not an empty
    // string. Paths are matched as they stand: "/../x" is captured unchanged, and "/Assets" does
    // not match "/assets".
    const char* filepath;
  } cases[] = {
      {"GET", "/", "/", false, ""},
      {"GET", "/assets/", "/assets/*filepath", false, "/"},
      {"GET", "/assets/css/site.css", "/assets/*filepath", false, "/css/site.css"},
      {"GET", "/assets/../x", "/assets/*filepath", false, "/../x"},
      {"GET", "/assets", nullptr, true, ""},
      {"GET", "//", nullptr, true, ""},
      {"GET", "", nullptr, true, ""},
      {"GET", "/Assets/site.css", nullptr, false, ""},
      {"GET", "/./assets/site.css", nullptr, false, ""},
      {"GET", "/index.html", nullptr, false, ""},
      {"HEAD", "/assets/x", "/assets/*filepath", false, "/x"},
      {"HEAD", "/assets", nullptr, true, ""},
      {"HEAD", "/", nullptr, false, ""},
      {"HEAD", "//", nullptr, false, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.method) + " " + k.path);
    std::vector<Param> params;
    // table() is dereferenced unchecked, so a method used in the cases needs at least one route
    // above.
    LookupResult res = r.lookup(*r.table(k.method), k.path, params);
    if (k.pattern) {
      ASSERT_NE(res.route, nullptr);
      EXPECT_EQ(res.route->pattern, k.pattern);
      // An empty filepath in the table means the parameters are not checked.
      if (*k.filepath) {
        ASSERT_EQ(params.size(), 1u);
        EXPECT_EQ(params[0].key, "filepath");
        EXPECT_EQ(params[0].value, k.filepath);
      }
    } else {
      EXPECT_EQ(res.route, nullptr);
      EXPECT_EQ(res.trailing_slash_redirect, k.hint);
    }
  }
  // Tables are found by the exact method name, and a method without routes has none.
  EXPECT_EQ(r.table("get"), nullptr);
  EXPECT_EQ(r.table("POST"), nullptr);
}

TEST_F(RouterTest, NotFoundRunsTheGlobalChainBeforeTheBody) {
  Router r;
  std::string trace;
  // Being outermost, this handler reads the writer after the rest of the chain has returned. It
  // sees status 404 with 0 bytes written, which shows that the router sets the status before the
  // chain and writes the text after it.
  r.use({[&](Context& c) {
    c.next();
    trace += "status=" + std::to_string(c.writer().status()) + " written=" + std::to_string(c.writer().written());
  }});
  r.use({[](Context& c) {
    c.set_header("X-Frame-Options", "DENY");
    c.next();
  }});
  r.add_route("GET", "/", {[](Context& c) { c.writer().write("home"); }}, "home");
  for (const char* method : {"POST", "get", "OPTIONS", "CONNECT", "HEAD", "GET"}) {
    SCOPED_TRACE(method);
    trace.clear();
    http::Request req;
    req.method = method;
    // GET is the one method here with a route for "/", so it needs another path to miss. HEAD does
    // not fall back to the GET route.
    req.path = std::string_view(method) == "GET" ? "/missing" : "/";
    testing::RecordingResponse resp;
    r.serve(req, resp);
    EXPECT_EQ(resp.status, 404);
    EXPECT_EQ(resp.body, "404 page not found");
    EXPECT_EQ(resp.committed_value("Content-Type"), "text/plain");
    EXPECT_EQ(resp.committed_value("X-Frame-Options"), "DENY");
    // A path that exists under another method is still a plain 404, with no list of allowed
    // methods.
    EXPECT_FALSE(resp.committed.has("Allow"));
    EXPECT_EQ(trace, "status=404 written=0");
  }
  http::Request req;
  req.method = "GET";
  req.path = "/";
  testing::RecordingResponse resp;
  r.serve(req, resp);
  EXPECT_EQ(resp.status, 200);
  EXPECT_EQ(resp.body, "home");
}

// A route's chain is fixed when it is added, so a later use() does not reach it. The not-found
// chain does pick up the new middleware.
TEST_F(RouterTest, MiddlewareAfterARouteReachesOnlyNotFound) {
  Router r;
  r.add_route("GET", "/", {[](Context&) {}}, "home");
  r.use({[](Context& c) {
    c.set_header("X-Late", "1");
    c.next();
  }});
  http::Request req;
  req.method = "GET";
  req.path = "/";
  testing::RecordingResponse a;
  r.serve(req, a);
  EXPECT_EQ(a.status, 200);
  EXPECT_FALSE(a.committed.has("X-Late"));
  req.path = "/nope";
  // A new response is needed because the first one already holds the recorded answer; the request
  // can be reused with another path.
  testing::RecordingResponse b;
  r.serve(req, b);
  EXPECT_EQ(b.committed_value("X-Late"), "1");
}

TEST_F(RouterTest, NotFoundChainMayChangeTheStatus) {
  Router r;
  r.use({[](Context& c) {
    // The router adds its own text only while the status is still 404. With 410 the answer keeps
    // that status and goes out with an empty body.
    c.status(410);
    c.next();
  }});
  http::Request req;
  req.method = "GET";
  req.path = "/x";
  testing::RecordingResponse resp;
  r.serve(req, resp);
  EXPECT_EQ(resp.status, 410);
  EXPECT_EQ(resp.body, "");
}

TEST_F(RouterTest, NotFoundWriteFailureIsADebugLine) {
  Router r;
  http::Request req;
  req.method = "GET";
  req.path = "/x";
  testing::RecordingResponse resp;
  // The failed write cannot be reported to the client, so it shows up on the console. No route was
  // added, so out holds no other line.
  resp.fail_writes = true;
  r.serve(req, resp);
  EXPECT_EQ(out, "[debug] cannot write message to writer during serve error: write tcp: write: broken pipe\n");
}

// Requests served one after another get the same Context object, so a handler must not keep a
// pointer to it: after the request it would refer to the state of a later one.
TEST_F(RouterTest, ContextsAreReused) {
  Router r;
  std::vector<Context*> seen;
  r.add_route("GET", "/", {[&](Context& c) { seen.push_back(&c); }}, "home");
  http::Request req;
  req.method = "GET";
  req.path = "/";
  for (int i = 0; i < 3; ++i) {
    testing::RecordingResponse resp;
    r.serve(req, resp);
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[1], seen[2]);
}

TEST_F(RouterTest, RegistrationChecksReturnTheError) {
  auto many = [](size_t n) { return std::vector<HandlerFunc>(n, noop()); };
  {
    Router r;
    // The largest accepted chain is 62 handlers, middleware included; the cases below show that 63
    // is refused, for a route and for use() alike.
    EXPECT_FALSE(r.add_route("GET", "/", many(62), "x"));
  }
  struct Case {
    const char* what;
    // Does any setup the case needs and returns the Error of the call under test. An earlier
    // add_route inside it has to succeed, hence the EXPECT_FALSE on its result.
    std::function<Error(Router&)> add;
    const char* message;
  };
  const Case cases[] = {
      {"63 handlers on a route", [&](Router& r) { return r.add_route("GET", "/", many(63), "x"); },
       "too many handlers"},
      {"63 middleware", [&](Router& r) { return r.use(many(63)); }, "too many handlers"},
      {"empty method", [](Router& r) { return r.add_route("", "/", {noop()}, "x"); }, "HTTP method can not be empty"},
      {"no handler", [](Router& r) { return r.add_route("GET", "/", {}, "x"); }, "there must be at least one handler"},
      {"same path twice",
       [](Router& r) {
         EXPECT_FALSE(r.add_route("GET", "/a", {noop()}, "x"));
         return r.add_route("GET", "/a", {noop()}, "x");
       },
       "handlers are already registered for path '/a'"},
      {"catch-all inside a segment", [](Router& r) { return r.add_route("GET", "/a*b", {noop()}, "x"); },
       "catch-all wildcard '*' must stand at the start of the last path segment and be named, in path '/a*b'"},
      {"catch-all not at the end", [](Router& r) { return r.add_route("GET", "/*x/y", {noop()}, "x"); },
       "catch-all wildcard '*' must stand at the start of the last path segment and be named, in path '/*x/y'"},
      {"catch-all beside a fixed path",
       [](Router& r) {
         // Both patterns are valid alone, but the catch-all would also cover /assets/x, so the
         // second registration is refused.
         EXPECT_FALSE(r.add_route("GET", "/assets/x", {noop()}, "x"));
         return r.add_route("GET", "/assets/*filepath", {noop()}, "x");
       },
       "catch-all route '/assets/*filepath' conflicts with the route '/assets/x'"},
      {"two catch-all names",
       [](Router& r) {
         EXPECT_FALSE(r.add_route("GET", "/assets/*filepath", {noop()}, "x"));
         return r.add_route("GET", "/assets/*other", {noop()}, "x");
       },
       "catch-all route '/assets/*other' conflicts with the route '/assets/*filepath'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new router for each case, since several cases register the same paths and would otherwise
    // conflict with each other.
    Router r;
    EXPECT_EQ(c.add(r).text(), c.message);
  }
}

// What a refused registration would have added is not there afterwards.
TEST_F(RouterTest, ARefusedRegistrationChangesNothing) {
  Router r;
  EXPECT_TRUE(r.use(std::vector<HandlerFunc>(63, noop())));
  EXPECT_TRUE(r.add_route("GET", "/a*b", {noop()}, "x"));
  // The refused route did not even create the table for its method.
  EXPECT_EQ(r.table("GET"), nullptr);
  // Succeeds only because the 63 refused middleware were not kept: 62 handlers already fill the
  // limit.
  EXPECT_FALSE(r.add_route("GET", "/", std::vector<HandlerFunc>(62, noop()), "x"));
  EXPECT_TRUE(r.add_route("GET", "/*all", {noop()}, "x"));
  std::vector<Param> params;
  EXPECT_EQ(r.lookup(*r.table("GET"), "/other", params).route, nullptr);
}

}  // namespace
}  // namespace sorvel::router
