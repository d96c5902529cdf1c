// The file server below the static handler: the handle it takes over,
// failures by kind when a file changes after the handler's test, unreadable files under an unprivileged
// user, a handle that cannot seek, and bodies that end short.
#include "sorvel/fileserver/file_server.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <functional>
#include <iostream>

#include "fixture.h"

namespace sorvel::fileserver::testing {
namespace {

using namespace std::string_literals;

// Runs check as uid/gid 65534 in a child process (as is when not root);
// true when it returned true.
bool as_nobody(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool same(const std::string& what, const std::string& got, const std::string& want) {
  if (got == want) return true;
  std::cerr << what << ": got " << ::testing::PrintToString(got) << ", want " << ::testing::PrintToString(want) << "\n";
  return false;
}

class FileServer : public FileServerFixture {
 protected:
  // Calls the file server directly, as if the static handler's test had passed.
  Answer direct(std::string path, std::vector<http::Field> fields = {}) {
    http::RequestHeaders h;
    h.fields() = std::move(fields);
    sorvel::testing::RecordingResponse resp;
    resp.header().set("Cache-Control", "no-cache, no-store, must-revalidate");
    resp.header().set("Last-Modified", "stale");
    serve_file(resp, FileRequest{"GET", path, "", &h}, "./assets");
    return Answer{resp.status, resp.committed, resp.body};
  }
};

TEST_F(FileServer, FailuresByKind) {
  file("assets/site.css", "body{}");
  struct {
    const char* name;
    std::string path;
    int status;
    std::string body;
  } cases[] = {
      {"vanished", "/gone.css", 404, "404 page not found\n"},
      {"below a file", "/site.css/x", 404, "404 page not found\n"},
      {"NUL byte", "/a\0b"s, 500, "500 Internal Server Error\n"},
      {"invalid UTF-8", "/\xC0\xAF", 500, "500 Internal Server Error\n"},
      {"name too long", "/" + std::string(300, 'n'), 500, "500 Internal Server Error\n"},
      {"relative path", "site.css/", 301, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a = direct(c.path);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, c.body);
    if (c.status >= 400) {
      EXPECT_EQ(a.lines(),
                "Content-Type: text/plain; charset=utf-8\n"
                "X-Content-Type-Options: nosniff\n");
    }
  }
}

// The static handler hands its open handle over; the file server may use it
// only when it names the very path the server would open. A file removed
// after the handle was opened shows which of the two was served.
TEST_F(FileServer, OpenHandleIsTakenOverOnlyForTheSamePath) {
  struct {
    const char* name;
    const char* opened;  // the name opened beforehand, then removed on disk
    const char* path;    // the request path given to the file server
    int status;
    std::string body;
  } cases[] = {
      {"same path", "a.css", "/a.css", 200, "a"},
      {"same path, written differently", "a.css", "/x/../a.css", 200, "a"},
      {"another file", "a.css", "/b.css", 200, "b"},
      {"another file, its own handle removed", "b.css", "/a.css", 200, "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    file("assets/a.css", "a");
    file("assets/b.css", "b");
    Opened opened = open_in_folder("./assets", c.opened);
    ASSERT_TRUE(opened);
    fs::remove(root_ / "assets" / c.opened);
    http::RequestHeaders h;
    sorvel::testing::RecordingResponse resp;
    serve_file(resp, FileRequest{"GET", c.path, "", &h, &opened}, "./assets");
    EXPECT_EQ(resp.status, c.status);
    EXPECT_EQ(resp.body, c.body);
  }
}

TEST_F(FileServer, TraverseANonDirectory) {
  file("assets", "a file");
  for (const char* p : {"/", "/./", ""}) {
    SCOPED_TRACE(p);
    Answer a = direct(p);
    EXPECT_EQ(a.status, 500);
    EXPECT_EQ(a.body, "http: attempting to traverse a non-directory\n");
  }
}

TEST_F(FileServer, UnreadableFile) {
  file("assets/secret.css", "hidden");
  file("assets/open.css", "visible");
  ::chmod((root_ / "assets/secret.css").c_str(), 0);
  // Through the route the static handler's test fails: an empty 404.
  EXPECT_TRUE(as_nobody([this] {
    Answer a = serve({"/assets/secret.css"});
    Answer b = serve({"/assets/open.css"});
    return same("status", std::to_string(a.status), "404") && same("body", a.body, "") &&
           same("open status", std::to_string(b.status), "200") && same("open body", b.body, "visible");
  }));
  // Unreadable by the time the file server opens it: 403.
  EXPECT_TRUE(as_nobody([this] {
    Answer a = direct("/secret.css");
    return same("status", std::to_string(a.status), "403") && same("body", a.body, "403 Forbidden\n");
  }));
}

TEST_F(FileServer, UnreadableIndexGivesTheListing) {
  file("assets/docs/index.html", "idx");
  folder("assets/docs");
  ::chmod((root_ / "assets/docs/index.html").c_str(), 0);
  EXPECT_TRUE(as_nobody([this] {
    Answer a = serve({"/assets/docs/"});
    return same("status", std::to_string(a.status), "404") && same("body", a.body, std::string(kListingPage));
  }));
}

TEST_F(FileServer, SeekerCannotSeek) {
  fs::create_directories(root_ / "assets");
  ASSERT_EQ(::mkfifo((root_ / "assets/pipe").c_str(), 0644), 0);
  Answer a = serve({"/assets/pipe"});
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.body, "seeker can't seek\n");
  EXPECT_EQ(a.get("Cache-Control"), "<none>");
}

// A response that shortens the file at the moment the head is committed, so
// the body that follows comes up short.
class ShrinkingResponse final : public http::Response {
 public:
  ShrinkingResponse(sorvel::testing::RecordingResponse& inner, fs::path victim, off_t to)
      : inner_(inner), victim_(std::move(victim)), to_(to) {}
  http::HeaderSet& header() override { return inner_.header(); }
  void write_header(int code) override {
    inner_.write_header(code);
    if (::truncate(victim_.c_str(), to_) != 0) ADD_FAILURE() << "truncate";
  }
  http::WriteResult write(std::string_view b) override { return inner_.write(b); }
  http::WriteResult write_file(int fd, int64_t off, int64_t len) override { return inner_.write_file(fd, off, len); }

 private:
  sorvel::testing::RecordingResponse& inner_;
  fs::path victim_;
  off_t to_;
};

TEST_F(FileServer, BodyEndsShortWhenTheFileShrinks) {
  for (const char* range : {"", "bytes=2-8", "bytes=0-1,5-9"}) {
    SCOPED_TRACE(range);
    file("assets/ten.json", "0123456789");
    http::RequestHeaders h;
    if (*range) h.fields() = {{"Range", range}};
    sorvel::testing::RecordingResponse rec;
    ShrinkingResponse resp(rec, root_ / "assets/ten.json", 4);
    serve_file(resp, FileRequest{"GET", "/ten.json", "", &h}, "./assets");
    ASSERT_NE(rec.committed_value("Content-Length"), "");
    EXPECT_LT(rec.body.size(), std::stoul(rec.committed_value("Content-Length")));
  }
}

TEST_F(FileServer, FileThatGrowsIsCutAtItsExaminedSize) {
  file("assets/ten.json", "0123456789");
  http::RequestHeaders h;
  sorvel::testing::RecordingResponse rec;
  struct Growing final : http::Response {
    sorvel::testing::RecordingResponse& in;
    fs::path p;
    Growing(sorvel::testing::RecordingResponse& i, fs::path q) : in(i), p(std::move(q)) {}
    http::HeaderSet& header() override { return in.header(); }
    void write_header(int code) override {
      in.write_header(code);
      std::ofstream(p, std::ios::app) << "more bytes";
    }
    http::WriteResult write(std::string_view b) override { return in.write(b); }
    http::WriteResult write_file(int fd, int64_t off, int64_t len) override { return in.write_file(fd, off, len); }
  } resp(rec, root_ / "assets/ten.json");
  serve_file(resp, FileRequest{"GET", "/ten.json", "", &h}, "./assets");
  EXPECT_EQ(rec.committed_value("Content-Length"), "10");
  EXPECT_EQ(rec.body, "0123456789");
}

}  // namespace
}  // namespace sorvel::fileserver::testing
