// Trailing-slash redirects through a router's dispatch, and the standard
// redirect's target resolution.
#include "sorvel/router/redirect.h"

#include <gtest/gtest.h>

#include "recording_response.h"
#include "sorvel/base/console.h"
#include "sorvel/base/mode.h"
#include "sorvel/router/access_log.h"
#include "sorvel/router/recovery.h"
#include "sorvel/router/router.h"

namespace sorvel::router {
namespace {

// Sends requests through a Router and checks the trailing-slash redirect it answers with, then
// calls redirect() directly for target resolution. The fixture sets up middleware and routes, and
// serve() turns a Req into an http::Request and returns the RecordingResponse on which tests read
// status, body and committed headers. Console text gathers in the shared string out, so it has to
// be empty before a step compares it exactly.
struct RedirectTest : ::testing::Test {
  std::string out;
  Router r;
  void SetUp() override {
    // GetAndHead ends in release mode, and the mode is not part of the router, so it is set again
    // before each test.
    set_mode(Mode::debug);
    capture_stdout_for_testing(&out);
    // Must come before add_route, because a route takes in only the middleware installed by then.
    r.use({make_access_logger(), make_recovery()});
    r.add_route("GET", "/", {[](Context&) {}}, "index");
    r.add_route("GET", "/assets/*filepath", {[](Context&) {}}, "static");
    r.add_route("HEAD", "/assets/*filepath", {[](Context&) {}}, "static");
    // Drops the route lines that add_route prints in debug mode, leaving only what a request
    // prints.
    out.clear();
  }
  // The capture points at the member out, so it has to end before the fixture is destroyed.
  void TearDown() override { capture_stdout_for_testing(nullptr); }

  // Designated initializers must follow this field order, for example .prefix before .peer. A
  // default Req is GET /assets from 10.0.0.5.
  struct Req {
    const char* method = "GET";
    std::string path = "/assets";
    const char* query = nullptr;  // nullptr: no "?"
    const char* prefix = nullptr;
    const char* peer = "10.0.0.5:4000";
    const char* scheme = "";
    const char* host = "";
  };
  testing::RecordingResponse serve(const Req& q) {
    http::Request req;
    req.method = q.method;
    req.path = q.path;
    // Keeps "/assets?" (query "") apart from "/assets" (nullptr): the first redirects to
    // "/assets/?", the second to "/assets/".
    req.has_query = q.query != nullptr;
    req.raw_query = q.query ? q.query : "";
    req.scheme = q.scheme;
    req.url_host = q.host;
    req.peer_addr = q.peer;
    if (q.prefix) req.header.fields().push_back({"X-Forwarded-Prefix", q.prefix});
    testing::RecordingResponse resp;
    r.serve(req, resp);
    return resp;
  }
};

// /assets has no route but /assets/ matches the catch-all, so the router answers by itself, with
// 301 for GET and 307 for HEAD.
TEST_F(RedirectTest, GetAndHead) {
  auto get = serve({});
  EXPECT_EQ(get.status, 301);
  EXPECT_EQ(get.committed_value("Location"), "/assets/");
  EXPECT_EQ(get.committed_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(get.body, "<a href=\"/assets/\">Moved Permanently</a>.\n\n");
  // 9 bytes up to the link, 8 for /assets/, 2 to close the tag, 17 for the phrase, 4 for the end
  // tag and 3 for the dot and newlines. With "/" as the link it is 36.
  EXPECT_EQ(get.body.size(), 43u);
  EXPECT_EQ(get.committed.entries().size(), 2u);
  // No chain ran: the redirect line is the only output, no access line.
  EXPECT_EQ(out, "[debug] redirecting request 301: /assets/ --> /assets/\n");

  out.clear();
  auto head = serve({.method = "HEAD"});
  EXPECT_EQ(head.status, 307);
  EXPECT_EQ(head.committed_value("Location"), "/assets/");
  EXPECT_EQ(head.committed_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(head.body, "");
  EXPECT_EQ(out, "[debug] redirecting request 307: /assets/ --> /assets/\n");

  // The redirect also works by removing a slash: "//" without its last one is the registered "/".
  auto root = serve({.path = "//"});
  EXPECT_EQ(root.status, 301);
  EXPECT_EQ(root.committed_value("Location"), "/");
  EXPECT_EQ(root.body.size(), 36u);

  set_mode(Mode::release);
  out.clear();
  EXPECT_EQ(serve({}).status, 301);
  EXPECT_EQ(out, "");
}

TEST_F(RedirectTest, QueryAndAbsoluteForm) {
  struct Case {
    Req req;
    const char* location;
    const char* body_link;
    // The left side of the arrow is the path alone; the right side adds query, scheme and host.
    // The query appears raw here, percent-encoded beyond ASCII in Location and HTML-escaped in the
    // body.
    const char* line;
  } cases[] = {
      {{.query = "a=1&b=2"}, "/assets/?a=1&b=2", "/assets/?a=1&amp;b=2", "/assets/ --> /assets/?a=1&b=2"},
      {{.query = ""}, "/assets/?", "/assets/?", "/assets/ --> /assets/?"},
      {{.query = "\xc3\xa9"}, "/assets/?%c3%a9", "/assets/?\xc3\xa9", "/assets/ --> /assets/?\xc3\xa9"},
      {{.query = "x=\"<'>\""},
       "/assets/?x=\"<'>\"",
       "/assets/?x=&#34;&lt;&#39;&gt;&#34;",
       "/assets/ --> /assets/?x=\"<'>\""},
      {{.path = "", .scheme = "http", .host = "example.com"},
       "http://example.com/",
       "http://example.com/",
       "/ --> http://example.com/"},
      {{.path = "/assets", .query = "q", .scheme = "HTTP", .host = "h:81"},
       "http://h:81/assets/?q",
       "http://h:81/assets/?q",
       "/assets/ --> http://h:81/assets/?q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    out.clear();
    auto resp = serve(c.req);
    EXPECT_EQ(resp.status, 301);
    EXPECT_EQ(resp.committed_value("Location"), c.location);
    EXPECT_EQ(resp.body, std::string("<a href=\"") + c.body_link + "\">Moved Permanently</a>.\n\n");
    EXPECT_EQ(out, std::string("[debug] redirecting request 301: ") + c.line + "\n");
  }
}

TEST_F(RedirectTest, ForwardedPrefixFromTrustedPeerOnly) {
  struct Case {
    const char* prefix;
    const char* location;
    // Prefix, "/" and path are joined before the target is resolved, so "/api" logs
    // "/api//assets/" while Location has the cleaned "/api/assets/". The prefix itself is cleaned
    // first: "/a//b/../c" becomes "/a/c", and one that cleans to "." adds nothing.
    const char* new_path;
  } cases[] = {
      {"/api", "/api/assets/", "/api//assets/"},
      {"/api/", "/api/assets/", "/api//assets/"},
      {"/my_app", "/myapp/assets/", "/myapp//assets/"},
      {"", "/assets/", "/assets/"},
      {".", "/assets/", "/assets/"},
      {"./", "/assets/", "/assets/"},
      {"a/..", "/assets/", "/assets/"},
      {"api", "api/assets/api/assets/", "api//assets/"},
      {"_", "//assets/", "//assets/"},
      {"/a//b/../c", "/a/c/assets/", "/a/c//assets/"},
      {"/x y<z>", "/xyz/assets/", "/xyz//assets/"},
  };
  ASSERT_FALSE(r.trusted_proxies().set({"10.0.0.0/8"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    out.clear();
    auto resp = serve({.prefix = c.prefix});
    EXPECT_EQ(resp.status, 301);
    EXPECT_EQ(resp.committed_value("Location"), c.location);
    EXPECT_EQ(out, std::string("[debug] redirecting request 301: ") + c.new_path + " --> " + c.new_path + "\n");
  }
  // The same header from a peer outside the setting changes nothing.
  for (const char* peer : {"192.0.2.1:4000", "[::1]:4000", "garbage"}) {
    SCOPED_TRACE(peer);
    EXPECT_EQ(serve({.prefix = "/api", .peer = peer}).committed_value("Location"), "/assets/");
  }
}

// The setting starts out empty, so even the peer trusted in the test above cannot add a prefix,
// for GET or HEAD.
TEST_F(RedirectTest, EmptySettingIgnoresPrefix) {
  EXPECT_EQ(serve({.prefix = "/api"}).committed_value("Location"), "/assets/");
  EXPECT_EQ(serve({.method = "HEAD", .prefix = "/api"}).committed_value("Location"), "/assets/");
}

// A relative target replaces what follows the last slash of the request path: "c" on "/a/b" gives
// "/a/c". Cleaning stops at the query and keeps a final slash. Targets with a scheme or host pass
// unchanged, but "///h/../x" has an empty host and is cleaned to "/x".
TEST(StandardRedirect, Targets) {
  struct Case {
    const char* method;
    const char* path;
    const char* target;
    const char* location;
  } cases[] = {
      {"GET", "/a/b", "c", "/a/c"},
      {"GET", "/a/b/", "c/", "/a/b/c/"},
      {"GET", "/a/b", "../c?x=/../", "/c?x=/../"},
      {"GET", "/a/b", "/x//y/./", "/x/y/"},
      {"GET", "/a/b", "https://h/../x", "https://h/../x"},
      {"GET", "/a/b", "//h/../x", "//h/../x"},
      {"GET", "/a/b", "///h/../x", "/x"},
      {"GET", "", "x", "/x"},
      {"POST", "/a", "/\xc3\xa9", "/%c3%a9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    testing::RecordingResponse resp;
    redirect(c.method, c.path, resp, c.target, 302);
    EXPECT_EQ(resp.status, 302);
    EXPECT_EQ(resp.committed_value("Location"), c.location);
  }
  // Only GET gets a body, and none when a content type was already set.
  testing::RecordingResponse post;
  redirect("POST", "/", post, "/x", 307);
  // HEAD in GetAndHead still carries the Content-Type of the body it leaves out; POST gets
  // neither.
  EXPECT_EQ(post.committed_value("Content-Type"), "");
  EXPECT_EQ(post.body, "");
  testing::RecordingResponse typed;
  typed.header().set("Content-Type", "text/plain");
  redirect("GET", "/", typed, "/x", 301);
  EXPECT_EQ(typed.committed_value("Content-Type"), "text/plain");
  EXPECT_EQ(typed.body, "");
}

}  // namespace
}  // namespace sorvel::router
