// Lexical path cleaning and joining.
#include "sorvel/base/path.h"

#include <gtest/gtest.h>

namespace sorvel {
namespace {

// Each row is cleaned by text alone, so no path has to exist. In "a/../.." the first ".." cancels
// "a" and the second has nothing left to cancel, so it stays; in the rooted "/.." it is dropped,
// as nothing lies above "/".
TEST(Path, Clean) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "."},
      {"/", "/"},
      {"a/..", "."},
      {"a/../..", ".."},
      {"/..", "/"},
      {"//a//b/", "/a/b"},
      {"/a/./b/../c/", "/a/c"},
      {"/api/", "/api"},
      {"/a/../b", "/b"},
      {".", "."},
      {"./", "."},
      {"..", ".."},
      {"../..", "../.."},
      {"../../a/..", "../.."},
      {"a/../../b", "../b"},
      {"/../../x", "/x"},
      {"abc", "abc"},
      {"abc/def/", "abc/def"},
      {"a//b", "a/b"},
      {"/a/b/c/../../d", "/a/d"},
      {"/..a/b..", "/..a/b.."},
      {"/.../x", "/.../x"},
      {"a/b/../../..", ".."},
      {"/assets/css/site.css", "/assets/css/site.css"},
      {"assets/./css", "assets/css"},
  };
  for (const Case& k : cases) EXPECT_EQ(clean_path(k.in), k.out) << "clean(\"" << k.in << "\")";
}

// A trailing slash on the second part survives joining, unlike in clean_path: "/a" and "b/../c/"
// give "/a/c/", where cleaning "/a/b/../c/" alone gives "/a/c".
TEST(Path, Join) {
  EXPECT_EQ(join_paths("/", "/assets/"), "/assets/");
  EXPECT_EQ(join_paths("/", "/"), "/");
  EXPECT_EQ(join_paths("/", ""), "/");
  EXPECT_EQ(join_paths("/", "/assets/*filepath"), "/assets/*filepath");
  EXPECT_EQ(join_paths("/assets/", "/*filepath"), "/assets/*filepath");
  EXPECT_EQ(join_paths("/a", "b/../c/"), "/a/c/");
}

}  // namespace
}  // namespace sorvel
