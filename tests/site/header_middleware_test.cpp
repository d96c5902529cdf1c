// HeaderMiddleware: the six headers, on routes and on the not-found answer.
#include "header_middleware.h"

#include <gtest/gtest.h>

#include "recording_response.h"
#include "sorvel/router/router.h"

namespace sorvel::site {
namespace {

void expect_six(const testing::RecordingResponse& r) {
  EXPECT_EQ(r.committed_value("Cache-Control"), "no-cache, no-store, must-revalidate");
  EXPECT_EQ(r.committed_value("Pragma"), "no-cache");
  EXPECT_EQ(r.committed_value("Expires"), "0");
  EXPECT_EQ(r.committed_value("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(r.committed_value("X-Frame-Options"), "DENY");
  EXPECT_EQ(r.committed_value("X-Xss-Protection"), "1; mode=block");
  size_t n = 0;
  for (const auto& e : r.committed.entries()) n += e.name() != "Content-Type";
  EXPECT_EQ(n, 6u);  // one value each, and the last name in canonical form
}

TEST(HeaderMiddleware, SetsTheSixHeadersOnRoutesAndNotFound) {
  router::Router r;
  r.use({HeaderMiddleware()});
  r.add_route("GET", "/", {[](router::Context& c) { c.writer().write("x"); }}, "home");
  http::Request req;
  req.method = "GET";
  for (const char* path : {"/", "/missing"}) {
    SCOPED_TRACE(path);
    req.path = path;
    // What the client sends changes nothing.
    req.header.fields() = {{"Cache-Control", "max-age=60"}, {"Pragma", "x"}};
    testing::RecordingResponse resp;
    resp.header().set("Pragma", "old");
    resp.header().add("Pragma", "older");
    r.serve(req, resp);
    expect_six(resp);
  }
}

}  // namespace
}  // namespace sorvel::site
