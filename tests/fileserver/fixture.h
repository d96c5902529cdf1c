// Test fixture of the file server: a scratch working directory with an
// assets folder built by each test, a router with the static route behind a
// middleware that sets the six response headers, requests served into a
// recording response, and a descriptor-leak check around every test.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "recording_response.h"
#include "sorvel/base/console.h"
#include "sorvel/base/mode.h"
#include "sorvel/fileserver/mime_table.h"
#include "sorvel/fileserver/static_route.h"
#include "sorvel/router/router.h"

namespace sorvel::fileserver::testing {

namespace fs = std::filesystem;

inline constexpr int64_t kT = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
inline constexpr const char* kDate = "Sun, 06 Nov 1994 08:49:37 GMT";

inline int count_fds() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d) != nullptr) ++n;
    ::closedir(d);
  }
  return n;
}

inline void set_mtime(const fs::path& p, int64_t sec, long nsec = 0) {
  struct timespec ts[2] = {{static_cast<time_t>(sec), nsec}, {static_cast<time_t>(sec), nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << p;
}

struct Req {
  std::string path;
  std::vector<http::Field> headers = {};
  std::string method = "GET";
  std::string raw_path = "";
  std::string raw_query = "";
};

struct Answer {
  int status = 0;
  http::HeaderSet head;
  std::string body;

  std::string get(std::string_view name) const {
    std::optional<std::string_view> v = head.get(name);
    return v ? std::string(*v) : "<none>";
  }
  // "Name: value\n" per header, sorted by name.
  std::string lines() const {
    std::vector<std::string> out;
    for (const auto& e : head.entries()) out.push_back(std::string(e.name()) + ": " + std::string(e.value()) + "\n");
    std::sort(out.begin(), out.end());
    std::string s;
    for (const auto& l : out) s += l;
    return s;
  }
};

// The six headers as the middleware sets them, and the five an error answer keeps.
inline const char* const kSix =
    "Cache-Control: no-cache, no-store, must-revalidate\n"
    "Expires: 0\n"
    "Pragma: no-cache\n"
    "X-Content-Type-Options: nosniff\n"
    "X-Frame-Options: DENY\n"
    "X-Xss-Protection: 1; mode=block\n";
inline const char* const kFive =
    "Expires: 0\n"
    "Pragma: no-cache\n"
    "X-Content-Type-Options: nosniff\n"
    "X-Frame-Options: DENY\n"
    "X-Xss-Protection: 1; mode=block\n";

// Sorted header lines: the given extra lines merged with a base set.
inline std::string with(const char* base, std::vector<std::string> extra) {
  std::vector<std::string> all;
  std::string b = base;
  size_t pos = 0;
  while (pos < b.size()) {
    size_t nl = b.find('\n', pos);
    all.push_back(b.substr(pos, nl + 1 - pos));
    pos = nl + 1;
  }
  for (auto& e : extra) all.push_back(e + "\n");
  std::sort(all.begin(), all.end());
  std::string s;
  for (const auto& l : all) s += l;
  return s;
}

class FileServerFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { use_mime_sources_for_testing({}); }

  void SetUp() override {
    set_mode(Mode::release);
    fds_before_ = count_fds();
    old_cwd_ = fs::current_path();
    root_ = fs::temp_directory_path() / ("sorvel-files-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::current_path(root_);
    router_.use({[](router::Context& c) {
      c.set_header("Cache-Control", "no-cache, no-store, must-revalidate");
      c.set_header("Pragma", "no-cache");
      c.set_header("Expires", "0");
      c.set_header("X-Content-Type-Options", "nosniff");
      c.set_header("X-Frame-Options", "DENY");
      c.set_header("X-XSS-Protection", "1; mode=block");
      c.next();
    }});
    static_route(router_, "/assets/", "./assets");
  }

  void TearDown() override {
    fs::current_path(old_cwd_);
    std::error_code ec;
    fs::permissions(root_ / "assets", fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
    EXPECT_EQ(count_fds(), fds_before_) << "a descriptor was leaked";
  }

  // Creates a file under the working directory with the given content and time.
  void file(const std::string& rel, const std::string& content, int64_t mtime = kT) {
    fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    set_mtime(p, mtime);
  }
  void folder(const std::string& rel, int64_t mtime = kT) {
    fs::create_directories(root_ / rel);
    set_mtime(root_ / rel, mtime);
  }

  Answer serve(const Req& q) {
    http::Request req;
    req.method = q.method;
    req.path = q.path;
    req.raw_path = q.raw_path;
    req.raw_query = q.raw_query;
    req.header.fields() = q.headers;
    sorvel::testing::RecordingResponse resp;
    router_.serve(req, resp);
    return Answer{resp.status, resp.committed, resp.body};
  }

  fs::path root_;
  router::Router router_;

 private:
  fs::path old_cwd_;
  int fds_before_ = 0;
};

}  // namespace sorvel::fileserver::testing
