// The static asset route end to end through a router: the static handler,
// the prefix stripper, the file server and content serving over a fixture
// folder, with exact statuses, headers and bodies.
#include <gtest/gtest.h>

#include "fixture.h"
#include "sorvel/fileserver/file_server.h"

namespace sorvel::fileserver::testing {
namespace {

using namespace std::string_literals;

// Adds the folder content that the tests below share. Statuses, header lines and lengths in their
// tables depend on these exact files and times, so a change here shows up in many rows.
class StaticRoute : public FileServerFixture {
 protected:
  void SetUp() override {
    // Has to run first: it creates root_, makes it the working directory that "./assets" is
    // resolved against, and registers the route.
    FileServerFixture::SetUp();
    file("assets/site.css", "body{}");
    file("assets/ten.json", "0123456789");
    file("assets/STYLE.CSS", "p{}");
    file("assets/myindex.html", "<p>my</p>");
    file("assets/docs/index.html", "<h1>docs</h1>");
    file("assets/index.html", "root index");
    // Two files named x, one inside the folder and one beside it. Their bodies tell which one a
    // ".." path reached.
    file("assets/x", "inner x");
    file("x", "outer x");
    file("outside.css", "outside{}");
    file("assets/.env", "SECRET=1\n");
    file("assets/empty", "");
    file("assets/notes", "<!doctype HTML>hi");
    // Split in two because a hex escape takes all hex digits that follow: "\x00cd" would be read
    // as one escape. The s suffix keeps the NUL byte in the string.
    file("assets/blob", "ab\x00"s + "cd");
    file("assets/pic", "\x89PNG\x0D\x0A\x1A\x0A....");
    // Time 0 is the epoch, which is not usable as a modification time, so this file is served
    // without Last-Modified.
    file("assets/old.css", "old", 0);
    // The target is relative to the folder that holds the link, so it names outside.css next to
    // assets.
    fs::create_symlink("../outside.css", root_ / "assets/link.css");
    folder("assets/bare");
    folder("assets/docs");
    // The folders come last, and assets after the entries made in it, because each new entry
    // changes its folder's time. The bare folder's answers are compared with kDate.
    folder("assets");
  }
};

// One request and its whole answer. head is the full sorted header text that Answer::lines()
// gives, so a header too many fails a row just like a missing one.
struct Case {
  const char* name;
  Req req;
  int status;
  std::string head;
  std::string body;
};

// Extra lines are passed without a line end and in any order; with() adds the ends and sorts them
// in among the base set.
std::string six_with(std::vector<std::string> extra) { return with(kSix, std::move(extra)); }
// The base for the 416 and 500 answers, which lose the middleware's Cache-Control.
std::string five_with(std::vector<std::string> extra) { return with(kFive, std::move(extra)); }

// The headers of a 200 answer for a whole file. A null date leaves Last-Modified out, for files
// whose time cannot be sent.
std::string file_head(const std::string& type, size_t len, const char* date = kDate) {
  std::vector<std::string> h = {"Accept-Ranges: bytes", "Content-Length: " + std::to_string(len),
                                "Content-Type: " + type};
  if (date) h.push_back("Last-Modified: "s + date);
  return six_with(h);
}

// The text types carry a charset; the JSON, PNG and binary types expected below do not.
const std::string kText = "text/plain; charset=utf-8";
const std::string kHtml = "text/html; charset=utf-8";
const std::string kCss = "text/css; charset=utf-8";

TEST_F(StaticRoute, Paths) {
  // Two kinds of 404 must be told apart. When the static handler finds no file, the answer is the
  // six headers and no body. When the file exists but the raw path does not begin with the literal
  // prefix, as in "/assets%2Fsite.css", the answer has this text type and a body. The first test
  // comes earlier, so "/%61ssets/nope.css" gets the empty one.
  const std::string plain404 = six_with({"Content-Type: " + kText});
  // Req is filled by position: path, headers, method, raw path, raw query. The path is already
  // decoded, and rows with escapes give the raw form beside it: path "/assets/%2e%2e/x" with raw
  // "/assets/%252e%252e/x" is a name that really contains "%2e", and it is not found.
  const Case cases[] = {
      {"file", {"/assets/site.css"}, 200, file_head(kCss, 6), "body{}"},
      {"head of a file", {"/assets/site.css", {}, "HEAD"}, 200, file_head(kCss, 6), ""},
      {"upper-case extension", {"/assets/STYLE.CSS"}, 200, file_head(kCss, 3), "p{}"},
      {"folder with index.html", {"/assets/docs/"}, 200, file_head(kHtml, 13), "<h1>docs</h1>"},
      {"folder without index.html",
       {"/assets/bare/"},
       404,
       six_with({"Content-Type: " + kHtml, "Last-Modified: "s + kDate}),
       std::string(kListingPage)},
      {"head of a bare folder",
       {"/assets/bare/", {}, "HEAD"},
       404,
       six_with({"Content-Type: " + kHtml, "Last-Modified: "s + kDate}),
       std::string(kListingPage)},
      {"the root folder", {"/assets/"}, 200, file_head(kHtml, 10), "root index"},
      {"folder without slash", {"/assets/docs"}, 301, six_with({"Location: docs/"}), ""},
      {"index.html by name", {"/assets/docs/index.html"}, 301, six_with({"Location: ./"}), ""},
      {"index.html with query", {"/assets/index.html", {}, "GET", "", "v=2"}, 301, six_with({"Location: ./?v=2"}), ""},
      {"folder redirect with query",
       {"/assets/docs", {}, "GET", "", "a=b&c"},
       301,
       six_with({"Location: docs/?a=b&c"}),
       ""},
      {"missing index.html", {"/assets/bare/index.html"}, 404, kSix, ""},
      {"suffix needs the slash", {"/assets/myindex.html"}, 200, file_head(kHtml, 9), "<p>my</p>"},
      {"file with slash", {"/assets/site.css/"}, 301, six_with({"Location: ../site.css"}), ""},
      {"missing file", {"/assets/nope.css"}, 404, kSix, ""},
      {"below a file", {"/assets/site.css/x"}, 404, kSix, ""},
      {"dot-dot stays inside", {"/assets/../x"}, 200, file_head(kText, 7), "inner x"},
      {"encoded dot-dot", {"/assets/../x", {}, "GET", "/assets/%2e%2e/x"}, 200, file_head(kText, 7), "inner x"},
      {"many dot-dots", {"/assets/../../../../x"}, 200, file_head(kText, 7), "inner x"},
      {"double-encoded dot-dot", {"/assets/%2e%2e/x", {}, "GET", "/assets/%252e%252e/x"}, 404, kSix, ""},
      {"NUL byte", {"/assets/site.css\0.txt"s, {}, "GET", "/assets/site.css%00.txt"}, 404, kSix, ""},
      {"invalid UTF-8", {"/assets/\xff", {}, "GET", "/assets/%FF"}, 404, kSix, ""},
      {"encoded slash in the prefix",
       {"/assets/site.css", {}, "GET", "/assets%2Fsite.css"},
       404,
       plain404,
       "404 page not found\n"},
      {"encoded letter in the prefix",
       {"/assets/site.css", {}, "GET", "/%61ssets/site.css"},
       404,
       plain404,
       "404 page not found\n"},
      {"encoded prefix, missing file", {"/assets/nope.css", {}, "GET", "/%61ssets/nope.css"}, 404, kSix, ""},
      {"encoded byte after the prefix",
       {"/assets/site.css", {}, "GET", "/assets/%73ite.css"},
       200,
       file_head(kCss, 6),
       "body{}"},
      {"symbolic link", {"/assets/link.css"}, 200, file_head(kCss, 9), "outside{}"},
      {"dot-file is sniffed", {"/assets/.env"}, 200, file_head(kText, 9), "SECRET=1\n"},
      {"empty file", {"/assets/empty"}, 200, file_head(kText, 0), ""},
      {"sniffed html", {"/assets/notes"}, 200, file_head(kHtml, 17), "<!doctype HTML>hi"},
      {"sniffed binary", {"/assets/blob"}, 200, file_head("application/octet-stream", 5), "ab\0cd"s},
      {"sniffed png", {"/assets/pic"}, 200, file_head("image/png", 12), "\x89PNG\x0D\x0A\x1A\x0A...."},
      {"epoch time: no Last-Modified", {"/assets/old.css"}, 200, file_head(kCss, 3, nullptr), "old"},
      {"epoch time ignores conditions",
       {"/assets/old.css", {{"If-Modified-Since", kDate}, {"If-Unmodified-Since", "Thu, 01 Jan 1970 00:00:00 GMT"}}},
       200,
       file_head(kCss, 3, nullptr),
       "old"},
      {"long name", {"/assets/" + std::string(300, 'a')}, 404, kSix, ""},
      {"very long path", {"/assets/" + std::string(3000, 'a') + "/" + std::string(3000, 'b')}, 404, kSix, ""},
      {"long name below a file", {"/assets/site.css/" + std::string(300, 'a')}, 404, kSix, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a = serve(c.req);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.lines(), c.head);
    // HEAD bodies are dropped by the envelope; these answers write none anyway
    // except the listing page.
    EXPECT_EQ(a.body, c.body);
  }
}

TEST_F(StaticRoute, Conditions) {
  // 304 and 412 answers for a file share these headers: Last-Modified stays, while Content-Type,
  // Content-Length and Accept-Ranges are absent.
  const std::string not_modified = six_with({"Last-Modified: "s + kDate});
  // The files are served without an ETag, so a tag such as "abc" matches nothing. If-None-Match
  // then lets the request through, even though the equal If-Modified-Since alone would give 304;
  // If-Match fails with 412; If-Range drops the range. Dates compare by whole seconds: equal
  // counts as not modified, one second earlier as modified.
  const Case cases[] = {
      {"if-none-match star", {"/assets/site.css", {{"If-None-Match", "*"}}}, 304, not_modified, ""},
      {"if-none-match tag wins over if-modified-since",
       {"/assets/site.css", {{"If-None-Match", "\"abc\""}, {"If-Modified-Since", kDate}}},
       200,
       file_head(kCss, 6),
       "body{}"},
      {"if-match star", {"/assets/site.css", {{"If-Match", "*"}}}, 200, file_head(kCss, 6), "body{}"},
      {"if-match tag", {"/assets/site.css", {{"If-Match", "\"abc\""}}}, 412, not_modified, ""},
      {"if-modified-since equal", {"/assets/site.css", {{"If-Modified-Since", kDate}}}, 304, not_modified, ""},
      {"if-modified-since a second earlier",
       {"/assets/site.css", {{"If-Modified-Since", "Sun, 06 Nov 1994 08:49:36 GMT"}}},
       200,
       file_head(kCss, 6),
       "body{}"},
      {"if-modified-since malformed",
       {"/assets/site.css", {{"If-Modified-Since", "06 Nov 1994"}}},
       200,
       file_head(kCss, 6),
       "body{}"},
      {"if-unmodified-since a second earlier",
       {"/assets/site.css", {{"If-Unmodified-Since", "Sun, 06 Nov 1994 08:49:36 GMT"}}},
       412,
       not_modified,
       ""},
      {"if-unmodified-since equal",
       {"/assets/site.css", {{"If-Unmodified-Since", kDate}}},
       200,
       file_head(kCss, 6),
       "body{}"},
      // A folder's time is tested before Last-Modified is set.
      {"folder not modified", {"/assets/bare/", {{"If-Modified-Since", kDate}}}, 304, kSix, ""},
      {"folder index not modified", {"/assets/docs/", {{"If-Modified-Since", kDate}}}, 304, not_modified, ""},
      {"if-range with a tag drops the range",
       {"/assets/ten.json", {{"Range", "bytes=0-4"}, {"If-Range", "\"abc\""}}},
       200,
       file_head("application/json", 10),
       "0123456789"},
      {"if-range date equal keeps it",
       {"/assets/ten.json", {{"Range", "bytes=0-4"}, {"If-Range", kDate}}},
       206,
       six_with({"Accept-Ranges: bytes", "Content-Length: 5", "Content-Range: bytes 0-4/10",
                 "Content-Type: application/json", "Last-Modified: "s + kDate}),
       "01234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a = serve(c.req);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.lines(), c.head);
    EXPECT_EQ(a.body, c.body);
  }
}

// Headers of a single-range answer for ten.json. len must agree with the range text: "bytes
// 2-9/10" is 9 - 2 + 1 = 8 bytes.
std::string partial(const char* range, size_t len) {
  return six_with({"Accept-Ranges: bytes", "Content-Length: " + std::to_string(len), "Content-Range: "s + range,
                   "Content-Type: application/json", "Last-Modified: "s + kDate});
}

TEST_F(StaticRoute, Ranges) {
  const std::string whole = file_head("application/json", 10);
  // A refused range loses Cache-Control and Last-Modified along with the file's own headers.
  const std::string invalid = five_with({"Content-Type: " + kText});
  // When the header is well formed but lies outside the file, the answer also tells the size, so
  // that a client can ask again; a malformed header gets no Content-Range.
  const std::string no_overlap = five_with({"Content-Range: bytes */10", "Content-Type: " + kText});
  auto ten = [](const char* range) { return Req{"/assets/ten.json", {{"Range", range}}}; };
  // Some rows differ from what parse_range alone reports. An empty file answers 200 although a
  // range of size 0 does not overlap, and an empty Range value counts as no header although the
  // parser calls it invalid. "bytes=0-9,0-9" parses well, but its 20 bytes exceed the file's 10,
  // so the whole file is sent once.
  const Case cases[] = {
      {"first five", ten("bytes=0-4"), 206, partial("bytes 0-4/10", 5), "01234"},
      {"suffix", ten("bytes=-3"), 206, partial("bytes 7-9/10", 3), "789"},
      {"open end", ten("bytes=5-"), 206, partial("bytes 5-9/10", 5), "56789"},
      {"clamped end", ten("bytes=2-100"), 206, partial("bytes 2-9/10", 8), "23456789"},
      {"head of a range", {"/assets/ten.json", {{"Range", "bytes=0-4"}}, "HEAD"}, 206, partial("bytes 0-4/10", 5), ""},
      {"past the end", ten("bytes=10-"), 416, no_overlap, "invalid range: failed to overlap\n"},
      {"empty suffix", ten("bytes=-0"), 416, no_overlap, "invalid range: failed to overlap\n"},
      {"one piece overlaps", ten("bytes=10-,0-0"), 206, partial("bytes 0-0/10", 1), "0"},
      {"more than the file", ten("bytes=0-9,0-9"), 200, whole, "0123456789"},
      {"bytes= alone", ten("bytes="), 200, whole, "0123456789"},
      {"other unit", ten("items=0-1"), 416, invalid, "invalid range\n"},
      {"letters", ten("bytes=a-b"), 416, invalid, "invalid range\n"},
      {"reversed", ten("bytes=5-2"), 416, invalid, "invalid range\n"},
      {"no dash", ten("bytes=0"), 416, invalid, "invalid range\n"},
      {"negative", ten("bytes=-5-"), 416, invalid, "invalid range\n"},
      {"beyond 64 bits", ten("bytes=0-18446744073709551616"), 416, invalid, "invalid range\n"},
      {"huge start", ten("bytes=9223372036854775807-"), 416, no_overlap, "invalid range: failed to overlap\n"},
      {"empty file, open range", {"/assets/empty", {{"Range", "bytes=0-"}}}, 200, file_head(kText, 0), ""},
      {"empty file, suffix", {"/assets/empty", {{"Range", "bytes=-1"}}}, 200, file_head(kText, 0), ""},
      {"empty range value", ten(""), 200, whole, "0123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a = serve(c.req);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.lines(), c.head);
    EXPECT_EQ(a.body, c.body);
  }
}

// head keeps the line end of its last header line; the blank line after it belongs to neither
// field.
struct Part {
  std::string head;
  std::string data;
};

// Splits a multipart body at its boundary; fails the test on a malformed one.
std::vector<Part> parse_multipart(const std::string& body, const std::string& boundary) {
  std::vector<Part> parts;
  const std::string open = "--" + boundary + "\r\n";
  // The line end before a boundary is part of the separator, not of the data. Counting it as data
  // would add two bytes to each part before the last.
  const std::string sep = "\r\n--" + boundary + "\r\n";
  const std::string close = "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(body.substr(0, open.size()), open);
  EXPECT_GE(body.size(), close.size());
  // The checks above do not stop the function, so this return keeps the unsigned subtraction below
  // from wrapping on a short body.
  if (body.size() < open.size() + close.size()) return parts;
  EXPECT_EQ(body.substr(body.size() - close.size()), close);
  // What remains is head, blank line and data for each part, with sep between the parts.
  std::string inner = body.substr(open.size(), body.size() - open.size() - close.size());
  size_t pos = 0;
  while (true) {
    size_t next = inner.find(sep, pos);
    std::string chunk = inner.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    // The first blank line ends the head; a later one would belong to the data.
    size_t blank = chunk.find("\r\n\r\n");
    EXPECT_NE(blank, std::string::npos);
    // Without a blank line the offsets below would be computed from npos, so the parts collected
    // so far are returned and the failed check reports the rest.
    if (blank == std::string::npos) break;
    // For the chunk "A: 1\r\n\r\n9" blank is 4: the head is the first 6 bytes, "A: 1\r\n", and the
    // data starts at byte 8, "9".
    parts.push_back({chunk.substr(0, blank + 2), chunk.substr(blank + 4)});
    if (next == std::string::npos) break;
    pos = next + sep.size();
  }
  return parts;
}

std::string boundary_of(const std::string& type) {
  const std::string prefix = "multipart/byteranges; boundary=";
  EXPECT_EQ(type.substr(0, prefix.size()), prefix);
  std::string b = type.substr(std::min(prefix.size(), type.size()));
  EXPECT_EQ(b.size(), 60u);
  EXPECT_EQ(b.find_first_not_of("0123456789abcdef"), std::string::npos) << b;
  return b;
}

// The two ranges are the first byte and, as a suffix, the last one. Together they take 2 of the 10
// bytes, so they are sent as parts and not replaced by the whole file.
TEST_F(StaticRoute, Multipart) {
  Answer a = serve({"/assets/ten.json", {{"Range", "bytes=0-0,-1"}}});
  EXPECT_EQ(a.status, 206);
  const std::string boundary = boundary_of(a.get("Content-Type"));
  // The length counts boundaries and part heads too, not just the two data bytes.
  EXPECT_EQ(a.get("Content-Length"), std::to_string(a.body.size()));
  EXPECT_EQ(a.get("Accept-Ranges"), "bytes");
  // With several parts, the range of each stands in its own head and not in the answer's headers.
  EXPECT_EQ(a.get("Content-Range"), "<none>");
  EXPECT_EQ(a.get("Last-Modified"), kDate);
  std::vector<Part> parts = parse_multipart(a.body, boundary);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].head, "Content-Range: bytes 0-0/10\r\nContent-Type: application/json\r\n");
  EXPECT_EQ(parts[0].data, "0");
  EXPECT_EQ(parts[1].head, "Content-Range: bytes 9-9/10\r\nContent-Type: application/json\r\n");
  EXPECT_EQ(parts[1].data, "9");
  // Exact layout.
  EXPECT_EQ(a.body, "--" + boundary + "\r\nContent-Range: bytes 0-0/10\r\nContent-Type: application/json\r\n\r\n0" +
                        "\r\n--" + boundary +
                        "\r\nContent-Range: bytes 9-9/10\r\nContent-Type: application/json\r\n\r\n9" + "\r\n--" +
                        boundary + "--\r\n");

  // A new boundary every time; HEAD announces the same length without a body.
  Answer b = serve({"/assets/ten.json", {{"Range", "bytes=0-0,-1"}}});
  EXPECT_NE(boundary_of(b.get("Content-Type")), boundary);
  Answer h = serve({"/assets/ten.json", {{"Range", "bytes=0-0,-1"}}, "HEAD"});
  EXPECT_EQ(h.status, 206);
  // The two answers have different boundaries, but both are 60 characters long, so the lengths
  // agree.
  EXPECT_EQ(h.get("Content-Length"), a.get("Content-Length"));
  EXPECT_EQ(h.body, "");
}

// The name letters has no extension, so the type is found from the content and has to appear in
// the part heads as well.
TEST_F(StaticRoute, MultipartOfSniffedTypeAndManyPieces) {
  std::string data;
  for (int i = 0; i < 2000; ++i) data.push_back(static_cast<char>('a' + i % 26));
  file("assets/letters", data);
  std::string range = "bytes=";
  // Single bytes at the even offsets 0 to 1998. They add up to 1000 of 2000 bytes, which keeps the
  // request below the point where the whole file would be sent.
  for (int i = 0; i < 1000; ++i) range += std::to_string(i * 2) + "-" + std::to_string(i * 2) + ",";
  Answer a = serve({"/assets/letters", {{"Range", range}}});
  EXPECT_EQ(a.status, 206);
  EXPECT_EQ(a.get("Content-Length"), std::to_string(a.body.size()));
  std::vector<Part> parts = parse_multipart(a.body, boundary_of(a.get("Content-Type")));
  ASSERT_EQ(parts.size(), 1000u);
  EXPECT_EQ(parts[999].head, "Content-Range: bytes 1998-1998/2000\r\nContent-Type: " + kText + "\r\n");
  // Offset 1998 holds 'a' + 1998 % 26 = 'a' + 22, the letter w.
  EXPECT_EQ(parts[999].data, std::string(1, data[1998]));
}

// A file whose time lies beyond what an HTTP date can write (before the year
// 0, from the year 10000 on) is served without Last-Modified, and the date
// conditions pass it by. Such times need a file system that keeps them
// (tmpfs does; ext4 clamps them), so the files live there behind links.
TEST_F(StaticRoute, TimesBeyondAnHttpDate) {
  // This folder lies outside root_, so TearDown does not remove it and the test has to do so on
  // each way out. The process id keeps runs at the same time apart.
  const fs::path far = fs::path("/dev/shm") / ("sorvel-far-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::create_directories(far, ec);
  struct Far {
    const char* name;
    // One second past each end of the range that a date can express.
    int64_t sec;
  } times[] = {{"future.css", kLastHttpDate + 1}, {"ancient.css", kFirstHttpDate - 1}};
  for (const Far& t : times) {
    std::ofstream(far / t.name) << "far{}";
    set_mtime(far / t.name, t.sec);
    struct stat st {};
    // The time is read back because a file system may accept the call and still store another
    // value; the rows below would then test an ordinary date.
    if (::stat((far / t.name).c_str(), &st) != 0 || st.st_mtim.tv_sec != t.sec) {
      // GTEST_SKIP returns from the test, so the cleanup has to come before it.
      fs::remove_all(far, ec);
      GTEST_SKIP() << "no file system here keeps a time beyond the year 9999";
    }
    fs::create_symlink(far / t.name, root_ / "assets" / t.name);
  }
  const std::string head = file_head(kCss, 5, nullptr);
  for (const Far& t : times) {
    const std::string path = "/assets/"s + t.name;
    // The conditions are chosen to fail if the time were compared after all. The ancient file is
    // older than the year 9999 and would answer 304 to If-Modified-Since; the future file is newer
    // than the year 0 and would answer 412 to If-Unmodified-Since. If-Range finds no date to
    // equal, so the range is dropped and all 5 bytes are sent.
    const Case cases[] = {
        {"plain", {path}, 200, head, "far{}"},
        {"if-modified-since", {path, {{"If-Modified-Since", "Fri, 31 Dec 9999 23:59:59 GMT"}}}, 200, head, "far{}"},
        {"if-modified-since year 0",
         {path, {{"If-Modified-Since", "Sat, 01 Jan 0000 00:00:00 GMT"}}},
         200,
         head,
         "far{}"},
        {"if-unmodified-since", {path, {{"If-Unmodified-Since", "Sat, 01 Jan 0000 00:00:00 GMT"}}}, 200, head, "far{}"},
        {"if-unmodified-since year 9999",
         {path, {{"If-Unmodified-Since", "Fri, 31 Dec 9999 23:59:59 GMT"}}},
         200,
         head,
         "far{}"},
        {"if-range with a date",
         {path, {{"Range", "bytes=0-1"}, {"If-Range", "Sat, 01 Jan 0000 00:00:00 GMT"}}},
         200,
         head,
         "far{}"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(path + ", " + c.name);
      Answer a = serve(c.req);
      EXPECT_EQ(a.status, c.status);
      EXPECT_EQ(a.lines(), c.head);
      EXPECT_EQ(a.body, c.body);
    }
  }
  fs::remove_all(far, ec);
}

// Ranges in any order, overlapping, far apart and longer than what one read
// takes: each part carries its own bytes and Content-Range.
TEST_F(StaticRoute, MultipartPartsCarryTheirBytes) {
  std::string data;
  // Each row of 26 letters is shifted by one against the row before: byte 0 is 'a', byte 26 is
  // 'b'. The pattern repeats after 676 bytes instead of 26, so data read from a wrong offset is
  // more likely to differ.
  for (int i = 0; i < 100000; ++i) data.push_back(static_cast<char>('a' + (i * 7 + i / 26) % 26));
  file("assets/big.txt", data);
  struct Piece {
    // First and last byte, both included, as the header writes them, unlike ByteRange with its
    // start and length.
    int64_t first, last;
  };
  // The pieces of each case add up to less than 100000 bytes, the largest sum being 40011, so the
  // answer stays multipart.
  const std::vector<std::vector<Piece>> cases = {
      {{0, 0}, {2, 5}, {3, 4}, {16383, 16384}},      // close together, overlapping, across one read's end
      {{90000, 90009}, {10, 19}, {50000, 50000}},    // backwards and far apart
      {{100, 40099}, {5, 5}, {99990, 99999}},        // one longer than a read between short ones
      {{7, 7}, {7, 7}, {0, 16383}, {16384, 16400}},  // repeated, then exactly one read's length
  };
  for (const std::vector<Piece>& pieces : cases) {
    std::string range = "bytes=";
    for (const Piece& p : pieces) range += std::to_string(p.first) + "-" + std::to_string(p.last) + ",";
    SCOPED_TRACE(range);
    Answer a = serve({"/assets/big.txt", {{"Range", range}}});
    // Stops here on another status, since the boundary and the parts exist in a multipart answer
    // alone.
    ASSERT_EQ(a.status, 206);
    EXPECT_EQ(a.get("Content-Length"), std::to_string(a.body.size()));
    std::vector<Part> parts = parse_multipart(a.body, boundary_of(a.get("Content-Type")));
    // The loop below indexes parts by the position of the piece, so the counts must agree first.
    // Parts come in the order asked for.
    ASSERT_EQ(parts.size(), pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      const Piece& p = pieces[i];
      EXPECT_EQ(parts[i].head, "Content-Range: bytes " + std::to_string(p.first) + "-" + std::to_string(p.last) +
                                   "/100000\r\nContent-Type: " + kText + "\r\n");
      EXPECT_EQ(parts[i].data, data.substr(static_cast<size_t>(p.first), static_cast<size_t>(p.last - p.first + 1)))
          << i;
    }
  }
}

// Neither a miss nor a file's content is remembered between requests. file() gives both versions
// the same time kT, so a copy kept by modification time would still answer "n" after the change.
TEST_F(StaticRoute, FolderSeenAtEachRequest) {
  EXPECT_EQ(serve({"/assets/new.css"}).status, 404);
  file("assets/new.css", "n");
  EXPECT_EQ(serve({"/assets/new.css"}).body, "n");
  file("assets/new.css", "changed");
  EXPECT_EQ(serve({"/assets/new.css"}).body, "changed");
  fs::remove(root_ / "assets/new.css");
  EXPECT_EQ(serve({"/assets/new.css"}).status, 404);
}

TEST_F(StaticRoute, NoAssetsFolder) {
  // The route was registered in SetUp while the folder existed; it is looked up again for each
  // request, and its absence is an ordinary empty 404.
  fs::remove_all(root_ / "assets");
  for (const char* p : {"/assets/", "/assets/site.css"}) {
    SCOPED_TRACE(p);
    Answer a = serve({p});
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.lines(), kSix);
    EXPECT_EQ(a.body, "");
  }
}

// The two paths fail at different steps. "/assets/" names the regular file itself, which opens, so
// the static handler lets it pass and the file server then answers 500. "/assets/x" lies below a
// file, which counts as missing, so the static handler answers its empty 404.
TEST_F(StaticRoute, AssetsIsARegularFile) {
  fs::remove_all(root_ / "assets");
  file("assets", "not a folder");
  Answer a = serve({"/assets/"});
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.lines(), five_with({"Content-Type: " + kText}));
  EXPECT_EQ(a.body, "http: attempting to traverse a non-directory\n");
  Answer b = serve({"/assets/x"});
  EXPECT_EQ(b.status, 404);
  EXPECT_EQ(b.lines(), kSix);
  EXPECT_EQ(b.body, "");
}

TEST_F(StaticRoute, RouteLines) {
  std::string out;
  // The route lines are printed in debug mode, so the mode is switched before the route is added.
  // SetUp registered its own route in release mode and before the capture, so it adds nothing to
  // out.
  set_mode(Mode::debug);
  capture_stdout_for_testing(&out);
  router::Router r;
  // Three middlewares and the static handler make the 4 handlers in the expected lines.
  r.use({[](router::Context& c) { c.next(); }, [](router::Context& c) { c.next(); },
         [](router::Context& c) { c.next(); }});
  static_route(r, "/assets/", "./assets");
  // Ends the capture while out still exists, as it was given by pointer.
  capture_stdout_for_testing(nullptr);
  set_mode(Mode::release);
  EXPECT_EQ(out,
            "[debug] GET    /assets/*filepath         --> sorvel::fileserver::StaticHandler (4 handlers)\n"
            "[debug] HEAD   /assets/*filepath         --> sorvel::fileserver::StaticHandler (4 handlers)\n");
}

// ":" and "*" mark parameters in a route path, so a prefix that holds one is refused. The refusal
// comes before anything is registered: the router has no GET table afterwards.
TEST(StaticRouteCheck, ParametersInThePrefix) {
  for (const char* prefix : {"/a:b/", "/a*/"}) {
    router::Router r;
    EXPECT_EQ(static_route(r, prefix, "./assets").text(),
              "URL parameters can not be used when serving a static folder");
    EXPECT_EQ(r.table("GET"), nullptr);
  }
}

}  // namespace
}  // namespace sorvel::fileserver::testing
