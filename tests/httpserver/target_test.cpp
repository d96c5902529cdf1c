/*
 * Runs a table of request targets through parse_target and compares the path, the raw path, the
 * query and the host it yields. The rows cover origin form, absolute URLs, the asterisk and, with
 * the authority flag set, a bare host and port. Rejected targets are checked for the result alone.
 */
#include "sorvel/http/target.h"

#include <gtest/gtest.h>

using namespace sorvel::http;

TEST(Target, Parts) {
  struct Row {
    const char* target;
    bool authority;
    bool ok;
    const char* path;
    const char* raw_path;
    const char* query;
    const char* host;
  };
  // The raw path is filled when encoding the decoded path again would not give back the target.
  // "/a%20b" leaves it empty, but "/%41" keeps it, because "A" needs no escape. In hosts, user
  // information is dropped and "%C3%A9" is decoded, while "%41" is refused.
  const Row rows[] = {
      {"/", false, true, "/", "", "", ""},
      {"*", false, true, "*", "", "", ""},
      {"/a%20b", false, true, "/a b", "", "", ""},
      {"/a%2fb", false, true, "/a/b", "/a%2fb", "", ""},
      {"/a%2Fb", false, true, "/a/b", "/a%2Fb", "", ""},
      {"/%41", false, true, "/A", "/%41", "", ""},
      {"/a b", false, true, "/a b", "/a b", "", ""},
      {"/$&+,:;=@~", false, true, "/$&+,:;=@~", "", "", ""},
      {"/x?", false, true, "/x", "", "", ""},
      {"/x?a=1?b", false, true, "/x", "", "a=1?b", ""},
      {"//evil/x", false, true, "//evil/x", "", "", ""},
      {"HTTP://h.example:8/p", false, true, "/p", "", "", "h.example:8"},
      {"http://u:p@h/p", false, true, "/p", "", "", "h"},
      {"http://h", false, true, "", "", "", "h"},
      {"http://h?q", false, true, "", "", "q", "h"},
      {"http://[::1]:80/", false, true, "/", "", "", "[::1]:80"},
      {"mailto:x", false, true, "", "", "", ""},
      {"example.com:443", true, true, "", "", "", "example.com:443"},
      {"/%", false, false, "", "", "", ""},
      {"/%g0", false, false, "", "", "", ""},
      {"", false, false, "", "", "", ""},
      {"x", false, false, "", "", "", ""},
      {"http://h:x/", false, false, "", "", "", ""},
      {"http://[::1/", false, false, "", "", "", ""},
      {"http://a{b}/", false, false, "", "", "", ""},
      {"http://%41/", false, false, "", "", "", ""},
      {"http://a%C3%A9/", false, true, "/", "", "", "a\xC3\xA9"},
      {"http://u{@h/", false, false, "", "", "", ""},
  };
  for (const Row& r : rows) {
    // Scratch and parts are new for each row, so a value left from an earlier target cannot make a
    // later row pass.
    TargetScratch scratch;
    TargetParts parts;
    bool ok = parse_target(r.target, r.authority, scratch, parts);
    ASSERT_EQ(ok, r.ok) << r.target;
    if (!ok) continue;
    EXPECT_EQ(parts.path, r.path) << r.target;
    EXPECT_EQ(parts.raw_path, r.raw_path) << r.target;
    EXPECT_EQ(parts.raw_query, r.query) << r.target;
    EXPECT_EQ(parts.host, r.host) << r.target;
  }
}
