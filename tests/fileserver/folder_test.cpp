// Folder open: the lexical mapping of names into the folder (no name may
// reach outside it), refused names, and the failure kinds.
#include "sorvel/fileserver/folder.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace sorvel::fileserver::testing {
namespace {

using namespace std::string_literals;

// Each row maps a request name to a path below the folder. A ".." drops the segment before it and
// has no effect at the top: in "/a/../../b" the first ".." removes "a", the second finds nothing
// left, and "b" remains. The folder itself is ".", which leaves the empty string free to mean a
// refused name.
TEST(LocalName, StaysInsideTheFolder) {
  struct {
    // A std::string, because a const char* would end "/a\0b" at its NUL byte and the row would
    // test "/a" instead.
    std::string name;
    std::string want;  // "" = refused
  } cases[] = {
      {"/css/site.css", "css/site.css"},
      {"css/site.css", "css/site.css"},
      {"/", "."},
      {"", "."},
      {".", "."},
      {"..", "."},
      {"/..", "."},
      {"/../x", "x"},
      {"/../../../etc/passwd", "etc/passwd"},
      {"/a/../../b", "b"},
      {"/a/./b//c/", "a/b/c"},
      {"////x", "x"},
      {"/%2e%2e/x", "%2e%2e/x"},  // names are decoded once, by the server; never again here
      {"/..%2fx", "..%2fx"},
      {"/.env", ".env"},
      {"/...", "..."},
      {"/\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"/a\0b"s, ""},
      {"/\xFF", ""},
      {"/\xC0\xAF", ""},      // overlong "/"
      {"/\xED\xA0\x80", ""},  // a surrogate
      {"/\xF4\x90\x80\x80", ""},
      {"/\xE2\x82", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    EXPECT_EQ(local_name(c.name), c.want);
  }
}

class FolderOpen : public FileServerFixture {};

TEST_F(FolderOpen, KindsAndExamination) {
  file("assets/site.css", "body{}");
  file("assets/sub/a.txt", "a", 1000000000);
  // Set after a.txt is written, since creating a file changes the time of the folder that holds
  // it.
  folder("assets/sub", 1234567890);
  fs::create_symlink("sub", root_ / "assets/alias");
  fs::create_symlink("nowhere", root_ / "assets/dangling");
  // A link to itself cannot be resolved and counts as another failure, while the dangling link
  // merely has no target and counts as missing.
  fs::create_symlink("loop", root_ / "assets/loop");

  struct {
    const char* name;
    Failure failure;
    const char* path;
  } cases[] = {
      {"/site.css", Failure::none, "assets/site.css"},
      {"/", Failure::none, "assets"},
      {"/sub/", Failure::none, "assets/sub"},
      {"/alias/a.txt", Failure::none, "assets/alias/a.txt"},
      {"/nope", Failure::missing, "assets/nope"},
      {"/dangling", Failure::missing, "assets/dangling"},
      {"/site.css/x", Failure::missing, "assets/site.css/x"},
      {"/site.css/x/y", Failure::missing, "assets/site.css/x/y"},
      {"/loop", Failure::other, "assets/loop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Opened f = open_in_folder("./assets", c.name);
    EXPECT_EQ(f.failure, c.failure);
    EXPECT_EQ(static_cast<bool>(f), c.failure == Failure::none);
    // The path is filled in on failure too, and it keeps the name of a link instead of its target.
    EXPECT_EQ(f.path, c.path);
  }

  Opened f = open_in_folder("./assets", "/alias/a.txt");
  Examination e = examine(f);
  EXPECT_EQ(e.failure, Failure::none);
  EXPECT_EQ(e.info.name, "a.txt");
  EXPECT_EQ(e.info.size, 1);
  EXPECT_EQ(e.info.mtime.sec, 1000000000);
  EXPECT_FALSE(e.info.is_folder);

  Opened d = open_in_folder("./assets", "/alias");
  Examination de = examine(d);
  // The name comes from the link, the folder flag and the time from the folder it points to.
  EXPECT_EQ(de.info.name, "alias");
  EXPECT_TRUE(de.info.is_folder);
  EXPECT_EQ(de.info.mtime.sec, 1234567890);

  Opened root = open_in_folder("", "/");
  EXPECT_EQ(root.path, ".");
  EXPECT_TRUE(root);
}

TEST(ModTimeTest, ZeroAndEpoch) {
  EXPECT_TRUE(ModTime{}.is_zero());
  EXPECT_FALSE(ModTime{}.usable());
  // The epoch itself is unusable, but a nanosecond after it or a second before it is usable.
  EXPECT_FALSE((ModTime{0, 0}).usable());
  EXPECT_TRUE((ModTime{0, 1}).usable());
  EXPECT_TRUE((ModTime{-1, 0}).usable());
  // Only the years 0000 to 9999 can be written as an HTTP date.
  EXPECT_TRUE((ModTime{kLastHttpDate, 999999999}).usable());
  EXPECT_FALSE((ModTime{kLastHttpDate + 1, 0}).usable());
  EXPECT_TRUE((ModTime{kFirstHttpDate, 0}).usable());
  // One nanosecond before the first second that can be written.
  EXPECT_FALSE((ModTime{kFirstHttpDate - 1, 999999999}).usable());
  EXPECT_TRUE((ModTime{kLastHttpDate + 1, 0}).is_unknown());
  // The fraction is cut, not rounded: 999999999 ns past 08:49:37 still prints :37.
  EXPECT_EQ(http_date_of(ModTime{kT, 999999999}), kDate);
}

}  // namespace
}  // namespace sorvel::fileserver::testing
