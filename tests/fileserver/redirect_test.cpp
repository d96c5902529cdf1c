// The file server's redirects followed as a client follows them: the
// location resolved against the URL that was asked for (RFC 3986, section
// 5.2), the result read by the real head parser and served again, so each
// case shows which file or folder the redirect leads to.
#include <gtest/gtest.h>

#include <optional>
#include <span>

#include "fixture.h"
#include "sorvel/fileserver/location.h"
#include "sorvel/http/head_parser.h"

namespace sorvel::fileserver::testing {
namespace {

using namespace std::string_literals;

// The request that a target reaches the router as; nothing when the head
// parser refuses it.
std::optional<Req> request_for(const std::string& target) {
  std::string head = "GET " + target + " HTTP/1.1\r\nHost: a\r\n\r\n";
  http::HeadParser parser;
  http::Request req;
  parser.reset(false);
  if (parser.feed(std::span<char>(head.data(), head.size()), true, req) != http::HeadStatus::done) return std::nullopt;
  Req q{std::string(req.path)};
  q.raw_path = req.raw_path;
  q.raw_query = req.raw_query;
  return q;
}

// RFC 3986, section 5.2.4.
std::string remove_dot_segments(std::string in) {
  std::string out;
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.erase(0, 3);
    } else if (in.starts_with("./")) {
      in.erase(0, 2);
    } else if (in.starts_with("/./")) {
      in.erase(0, 2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = in == "/.." ? "/" : in.substr(3);
      size_t slash = out.rfind('/');
      out.erase(slash == std::string::npos ? 0 : slash);
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      size_t next = in.find('/', 1);
      out += in.substr(0, next);
      in.erase(0, next == std::string::npos ? in.size() : next);
    }
  }
  return out;
}

// True when the reference begins with a scheme ("x:") or an authority ("//").
bool leaves_the_path(std::string_view ref) {
  if (ref.starts_with("//")) return true;
  size_t colon = ref.find(':');
  return colon != std::string_view::npos && colon < ref.find_first_of("/?#");
}

// The target a client asks for after a redirect from target to location;
// nothing when the location names another scheme or host.
std::optional<std::string> follow(const std::string& target, const std::string& location) {
  if (leaves_the_path(location)) return std::nullopt;
  std::string ref = location.substr(0, location.find('#'));  // a fragment stays with the client
  size_t q = ref.find('?');
  std::string path = ref.substr(0, q), query = q == std::string::npos ? "" : ref.substr(q);
  if (path.empty()) return target.substr(0, target.find('?')) + query;
  if (path[0] != '/') {
    std::string base = target.substr(0, target.find('?'));
    path = base.substr(0, base.rfind('/') + 1) + path;
  }
  return remove_dot_segments(path) + query;
}

// Bytes a URI reference may hold (RFC 3986, section 2).
bool uri_bytes_only(std::string_view s) {
  for (unsigned char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(static_cast<char>(c)) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

class Redirects : public FileServerFixture {
 protected:
  void SetUp() override {
    FileServerFixture::SetUp();
    file("assets/site.css", "body{}");
    file("assets/%41", "file %41");
    file("assets/A", "file A");
    for (const char* name : {"docs", "d%41", "dA", "d?x", "d#x", "a b", "a\tb", "\xc3\xa9", "a:b", "sub/inner"})
      file("assets/"s + name + "/index.html", "index of "s + name);
    file("assets/index.html", "root index");
  }
};

TEST_F(Redirects, LeadToWhatWasAsked) {
  struct Case {
    const char* name;
    std::string target;    // as the client writes it
    std::string location;  // the redirect's Location
    std::string reached;   // the body served at the redirect's end
  } cases[] = {
      {"folder", "/assets/docs", "docs/", "index of docs"},
      {"file with a slash", "/assets/site.css/", "../site.css", "body{}"},
      {"index.html by name", "/assets/docs/index.html", "./", "index of docs"},
      {"query carried over", "/assets/docs?v=1", "docs/?v=1", "index of docs"},
      // A name that holds an escape stays that name, not the byte it spells.
      {"folder d%41", "/assets/d%2541", "d%2541/", "index of d%41"},
      {"file %41 with a slash", "/assets/%2541/", "../%2541", "file %41"},
      {"index.html in folder d%41", "/assets/d%2541/index.html", "./", "index of d%41"},
      // Bytes that would end the path, or the line, or that are no URL bytes.
      {"folder d?x", "/assets/d%3Fx", "d%3Fx/", "index of d?x"},
      {"folder d?x with a query", "/assets/d%3Fx?v=1", "d%3Fx/?v=1", "index of d?x"},
      {"folder d#x", "/assets/d%23x", "d%23x/", "index of d#x"},
      {"folder with a blank", "/assets/a%20b", "a%20b/", "index of a b"},
      {"folder with a tab", "/assets/a%09b", "a%09b/", "index of a\tb"},
      {"folder with a non-ASCII name", "/assets/%C3%A9", "%C3%A9/", "index of \xc3\xa9"},
      // A first segment with ":" would read as a scheme.
      {"folder a:b", "/assets/a:b", "./a:b/", "index of a:b"},
      // Slashes the client wrote escaped are no folders of its URL.
      {"file with an escaped slash", "/assets/site.css%2F", "site.css", "body{}"},
      {"folder through an escaped slash", "/assets/sub%2Finner", "sub/inner/", "index of sub/inner"},
      {"index.html through an escaped slash", "/assets/docs%2Findex.html", "docs/", "index of docs"},
      // Every final slash is climbed.
      {"file with two slashes", "/assets/site.css//", "../../site.css", "body{}"},
  };
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(c.name);
      std::optional<Req> first = request_for(c.target);
      ASSERT_TRUE(first.has_value());
      Answer a = serve(*first);
      ASSERT_EQ(a.status, 301);
      const std::string location = a.get("Location");
      EXPECT_EQ(location, c.location);
      EXPECT_TRUE(uri_bytes_only(location)) << location;
      std::optional<std::string> next = follow(c.target, location);
      ASSERT_TRUE(next.has_value()) << location << " leaves the site";
      std::optional<Req> second = request_for(*next);
      ASSERT_TRUE(second.has_value()) << *next << " cannot be asked for";
      Answer b = serve(*second);
      EXPECT_EQ(b.status, 200) << *next;
      EXPECT_EQ(b.body, c.reached) << *next;
    }();
}

// The way from one path to another, written for a client.
TEST(RelativeLocation, Forms) {
  struct Case {
    const char* from;
    const char* from_raw;
    const char* to;
    const char* want;
  } cases[] = {
      {"/a/b", "", "/a/b/", "b/"},
      {"/a/b/", "", "/a/b", "../b"},
      {"/a/b/index.html", "", "/a/b/", "./"},
      {"/a/b", "", "/a/", "./"},
      {"/a/b/c/", "", "/a/x", "../../x"},
      {"/", "", "/", "./"},
      {"/x", "", "//y/", ".//y/"},      // a leading "/" would make it a path from the root
      {"/x", "", "/c:d/e", "./c:d/e"},  // only the first segment could be a scheme
      {"/x", "", "/e/c:d", "e/c:d"},
      {"/a/b/", "/a%2Fb/", "/a/b", "../a/b"},
      {"/a/b/c", "/a/b%2Fc", "/a/b/c/", "b/c/"},
      {"/%/b", "/%25/b", "/%/b/", "b/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_EQ(relative_location(c.from, c.from_raw, c.to), c.want);
  }
}

}  // namespace
}  // namespace sorvel::fileserver::testing
