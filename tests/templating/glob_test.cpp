// Glob matching of one name, and globbing over an embedded file system.
#include "sorvel/templating/glob.h"

#include <gtest/gtest.h>

namespace sorvel::templating {
namespace {

// Runs glob matching through two tables, first on single names and then over a small embedded
// tree. A match yields a result and an error separately, so each row states both, and a plain
// mismatch must not look like a malformed pattern. The tree walk applies the pattern one path
// segment at a time and fills a list supplied by the caller.
struct MatchCase {
  const char* pattern;
  const char* name;
  bool matched;
  bool bad;
};

constexpr MatchCase kMatchCases[] = {
    {"abc", "abc", true, false},
    {"*", "abc", true, false},
    {"*c", "abc", true, false},
    {"a*", "a", true, false},
    {"a*", "abc", true, false},
    {"a*", "ab/c", false, false},
    {"a*/b", "abc/b", true, false},
    {"a*/b", "a/c/b", false, false},
    {"a*b*c*d*e*/f", "axbxcxdxe/f", true, false},
    {"a*b*c*d*e*/f", "axbxcxdxexxx/f", true, false},
    {"a*b*c*d*e*/f", "axbxcxdxe/xxx/f", false, false},
    {"a*b*c*d*e*/f", "axbxcxdxexxx/fff", false, false},
    {"a*b?c*x", "abxbbxdbxebxczzx", true, false},
    {"a*b?c*x", "abxbbxdbxebxczzy", false, false},
    {"ab[c]", "abc", true, false},
    {"ab[b-d]", "abc", true, false},
    {"ab[e-g]", "abc", false, false},
    {"ab[^c]", "abc", false, false},
    {"ab[^b-d]", "abc", false, false},
    {"ab[^e-g]", "abc", true, false},
    {"a\\*b", "a*b", true, false},
    {"a\\*b", "ab", false, false},
    {"a?b", "a\u263Ab", true, false},
    {"a[^a]b", "a\u263Ab", true, false},
    {"a???b", "a\u263Ab", false, false},
    {"a[^a][^a][^a]b", "a\u263Ab", false, false},
    {"[a-\u03B6]*", "\u03B1", true, false},
    {"*[a-\u03B6]", "A", false, false},
    {"a?b", "a/b", false, false},
    {"a*b", "a/b", false, false},
    {"[\\]a]", "]", true, false},
    {"[\\-]", "-", true, false},
    {"[x\\-]", "x", true, false},
    {"[x\\-]", "-", true, false},
    {"[x\\-]", "z", false, false},
    {"[\\-x]", "x", true, false},
    {"[\\-x]", "-", true, false},
    {"[\\-x]", "a", false, false},
    {"*.html", "index.html", true, false},
    {"*.html", "index.htm", false, false},
    {"*.html", ".html", true, false},
    {"?", "", false, false},
    {"", "", true, false},
    {"", "a", false, false},
    {"*x", "xxx", true, false},
    // Malformed patterns are reported whether or not the name matches.
    {"[]a]", "]", false, true},
    {"[-]", "-", false, true},
    {"[x-]", "x", false, true},
    {"[x-]", "-", false, true},
    {"[x-]", "z", false, true},
    {"[-x]", "x", false, true},
    {"[-x]", "-", false, true},
    {"[-x]", "a", false, true},
    {"\\", "a", false, true},
    {"[a-b-c]", "a", false, true},
    {"[", "a", false, true},
    {"[^", "a", false, true},
    {"[^bc", "a", false, true},
    {"a[", "a", false, true},
    {"a[", "ab", false, true},
    {"a[", "x", false, true},
    {"a/b[", "x", false, true},
    {"x*[", "y", false, true},
    {"[\xff]", "a", false, true},
};

TEST(GlobMatch, Table) {
  for (const MatchCase& c : kMatchCases) {
    MatchResult r = glob_match(c.pattern, c.name);
    EXPECT_EQ(r.matched, c.matched) << c.pattern << " ~ " << c.name;
    // The error is compared in every row, so well-formed patterns are also checked to report none
    // when the name does not match.
    EXPECT_EQ(static_cast<bool>(r.err), c.bad) << c.pattern << " ~ " << c.name;
    if (c.bad) {
      EXPECT_EQ(r.err.text(), "syntax error in pattern");
    }
  }
}

// A folder holding a file and a folder whose names sort differently with and
// without the folder's final "/".
constexpr EmbeddedEntry kEntries[] = {
    {"a/", true, {}},           {"c.html", false, "c"},   {"a/b/", true, {}},
    {"a/b.html", false, "b"},   {"a/x.html", false, "x"}, {"a/y.txt", false, "y"},
    {"a/b/z.html", false, "z"}, {"a/b/deep/", true, {}},  {"a/b/deep/w.html", false, "w"},
};
// The file system is built from a span, which does not own its elements, so kEntries has to
// outlive it; both have static storage here.
const EmbedFS kFS{std::span<const EmbeddedEntry>(kEntries)};

TEST(GlobFS, Table) {
  struct Case {
    const char* pattern;
    std::vector<std::string> want;
  } cases[] = {
      {"a/*.html", {"a/b.html", "a/x.html"}},
      {"a/*", {"a/b", "a/b.html", "a/x.html", "a/y.txt"}},
      {"*", {"a", "c.html"}},
      {"*/*.html", {"a/b.html", "a/x.html"}},
      {"?/b/*", {"a/b/deep", "a/b/z.html"}},
      {"*/*/*/*.html", {"a/b/deep/w.html"}},
      {"a/x.html", {"a/x.html"}},  // no pattern characters: the name itself, if present
      {"a/b", {"a/b"}},
      {"a/missing", {}},
      {"a/", {}},
      {"missing/*", {}},  // a folder that cannot be read adds nothing
      {"a/x.html/*", {}},
      {"/*", {}},
      {"a//*", {}},
      {"a/\\x.html", {"a/x.html"}},
      {"a/[xy].*", {"a/x.html", "a/y.txt"}},
  };
  for (const Case& c : cases) {
    // A fresh list per case keeps earlier matches out of the comparison, since glob_fs fills the
    // vector it is given.
    std::vector<std::string> got;
    Error err = glob_fs(kFS, c.pattern, got);
    EXPECT_FALSE(err) << c.pattern << ": " << err.text();
    EXPECT_EQ(got, c.want) << c.pattern;
  }
  // The faulty segment comes last, first, after a wildcard folder, and as a lone backslash. In
  // each position the error must surface and no partial matches may remain.
  for (const char* bad : {"a/[", "[/*.html", "*/[^", "\\"}) {
    std::vector<std::string> got;
    Error err = glob_fs(kFS, bad, got);
    EXPECT_EQ(err.text(), "syntax error in pattern") << bad;
    EXPECT_TRUE(got.empty()) << bad;
  }
}

}  // namespace
}  // namespace sorvel::templating
