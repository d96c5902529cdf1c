// The conditional headers in their order, the entity-tag walk and If-Range.
#include "sorvel/fileserver/conditions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvel::fileserver {
namespace {

// Checks how conditional request headers decide between serving a file, answering 304 and
// answering 412, and whether a Range survives If-Range. One test feeds header values to the
// entity-tag parser; the other builds a request from each row's fields, passes it with a
// modification time to check_conditions, and compares both the verdict and the remaining range.
// The dates sit around one instant, so that the rows pin down equality as well as order.
constexpr int64_t kT = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
const char* const kDate = "Sun, 06 Nov 1994 08:49:37 GMT";
// One second either side of kDate, the smallest step an HTTP date can write, so a comparison that
// is off by one fails a row.
const char* const kBefore = "Sun, 06 Nov 1994 08:49:36 GMT";
const char* const kAfter = "Sun, 06 Nov 1994 08:49:38 GMT";

// The fields keep their order and their duplicates, which the "first value counts" row needs:
// kBefore comes first and must win over kAfter.
http::RequestHeaders headers(std::vector<http::Field> fields) {
  http::RequestHeaders h;
  h.fields() = std::move(fields);
  return h;
}

// TagWalk::empty means that the list ended without a star, even when it held well-formed tags. The
// rows also fix the tolerance of the walk: empty list members are skipped, two tags may touch
// without a comma, and bytes above 0x7f may stand in a tag, but a blank inside a tag or a
// lower-case w/ is malformed.
TEST(Conditions, EntityTagWalk) {
  struct {
    const char* v;
    TagWalk want;
  } cases[] = {
      {"", TagWalk::empty},
      {" \t", TagWalk::empty},
      {"*", TagWalk::star},
      {" , ,*", TagWalk::star},
      {"\"a\"", TagWalk::empty},
      {"\"a\", W/\"b\"", TagWalk::empty},
      {"\"a\",*", TagWalk::star},
      {"\"\"", TagWalk::empty},
      {"\"a\xff\"", TagWalk::empty},
      {"a", TagWalk::malformed},
      {"\"a", TagWalk::malformed},
      {"W/a", TagWalk::malformed},
      {"w/\"a\"", TagWalk::malformed},
      {"\"a b\"", TagWalk::malformed},
      {"\"a\" junk", TagWalk::malformed},
      {"\"a\"\"b\"", TagWalk::empty},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(walk_entity_tags(c.v), c.want);
  }
  // Only the start of the value counts: leading blanks are skipped and text after the tag is
  // ignored. If-Range may carry a tag or a date, so a date must not read as a tag.
  EXPECT_TRUE(reads_as_entity_tag(" \"x\" rest"));
  EXPECT_TRUE(reads_as_entity_tag("W/\"x\""));
  EXPECT_FALSE(reads_as_entity_tag(kDate));
}

// One request and its expected outcome. range is the Range value still in force, empty when none
// was sent or when If-Range ruled it out.
struct Case {
  const char* name;
  std::vector<http::Field> fields;
  ModTime m;
  Verdict verdict;
  std::string range;
};

TEST(Conditions, Order) {
  // Compared uncut, m would be later than kDate, and the two "equal" rows would turn into
  // precondition_failed and proceed.
  const ModTime m{kT, 500000000};  // sub-second part is cut before comparing
  // If-Modified-Since ignores this time: it lies before kAfter, so a plain comparison would give
  // not_modified, yet the row expects proceed. If-Range does accept it, and its own date keeps the
  // range.
  const ModTime epoch{0, 0};
  // An If-Range date of 1 January 0001 must not match the default ModTime, so that row loses its
  // range.
  const ModTime zero{};
  // One second outside the writable dates. It lies after kBefore, so a plain comparison for
  // If-Unmodified-Since would give precondition_failed where the row expects proceed.
  const ModTime past_9999{kLastHttpDate + 1, 0};
  const ModTime before_year_0{kFirstHttpDate - 1, 0};
  // No quoted tag ever matches in these rows: "x" fails If-Match, lets If-None-Match proceed and
  // makes If-Range drop the range, while a star does match. The pairs show precedence: If-Match
  // hides If-Unmodified-Since, a failed If-Match wins over If-None-Match, and If-None-Match hides
  // If-Modified-Since, even with kAfter, which alone would give not_modified.
  const Case cases[] = {
      {"nothing", {}, m, Verdict::proceed, ""},
      {"if-match star", {{"If-Match", "*"}}, m, Verdict::proceed, ""},
      {"if-match tag", {{"If-Match", "\"x\""}}, m, Verdict::precondition_failed, ""},
      {"if-match malformed", {{"If-Match", "x"}}, m, Verdict::precondition_failed, ""},
      {"if-match empty list", {{"If-Match", ","}}, m, Verdict::precondition_failed, ""},
      {"if-match star skips unmodified-since",
       {{"If-Match", "*"}, {"If-Unmodified-Since", kBefore}},
       m,
       Verdict::proceed,
       ""},
      {"unmodified-since equal", {{"If-Unmodified-Since", kDate}}, m, Verdict::proceed, ""},
      {"unmodified-since before", {{"If-Unmodified-Since", kBefore}}, m, Verdict::precondition_failed, ""},
      {"unmodified-since no date", {{"If-Unmodified-Since", "yesterday"}}, m, Verdict::proceed, ""},
      {"unmodified-since epoch", {{"If-Unmodified-Since", kBefore}}, epoch, Verdict::proceed, ""},
      {"unmodified-since zero", {{"If-Unmodified-Since", kBefore}}, zero, Verdict::proceed, ""},
      // A time that no HTTP date can write is ignored like the zero time.
      {"unmodified-since past 9999", {{"If-Unmodified-Since", kBefore}}, past_9999, Verdict::proceed, ""},
      {"unmodified-since before year 0", {{"If-Unmodified-Since", kBefore}}, before_year_0, Verdict::proceed, ""},
      {"none-match star", {{"If-None-Match", "*"}}, m, Verdict::not_modified, ""},
      {"none-match star, epoch", {{"If-None-Match", "*"}}, epoch, Verdict::not_modified, ""},
      {"none-match tag hides modified-since",
       {{"If-None-Match", "\"x\""}, {"If-Modified-Since", kAfter}},
       m,
       Verdict::proceed,
       ""},
      {"412 before 304", {{"If-Match", "\"x\""}, {"If-None-Match", "*"}}, m, Verdict::precondition_failed, ""},
      {"modified-since equal", {{"If-Modified-Since", kDate}}, m, Verdict::not_modified, ""},
      {"modified-since later", {{"If-Modified-Since", kAfter}}, m, Verdict::not_modified, ""},
      {"modified-since earlier", {{"If-Modified-Since", kBefore}}, m, Verdict::proceed, ""},
      {"modified-since rfc850",
       {{"If-Modified-Since", "Sunday, 06-Nov-94 08:49:37 GMT"}},
       m,
       Verdict::not_modified,
       ""},
      {"modified-since asctime", {{"If-Modified-Since", "Sun Nov  6 08:49:37 1994"}}, m, Verdict::not_modified, ""},
      {"modified-since no date", {{"If-Modified-Since", "Sun, 06 Nov 1994"}}, m, Verdict::proceed, ""},
      {"modified-since epoch", {{"If-Modified-Since", kAfter}}, epoch, Verdict::proceed, ""},
      {"modified-since past 9999", {{"If-Modified-Since", kBefore}}, past_9999, Verdict::proceed, ""},
      {"modified-since before year 0", {{"If-Modified-Since", kAfter}}, before_year_0, Verdict::proceed, ""},
      {"first value counts", {{"If-Modified-Since", kBefore}, {"If-Modified-Since", kAfter}}, m, Verdict::proceed, ""},
      {"range kept", {{"Range", "bytes=0-1"}}, m, Verdict::proceed, "bytes=0-1"},
      {"range, if-range tag", {{"Range", "bytes=0-1"}, {"If-Range", "\"x\""}}, m, Verdict::proceed, ""},
      {"range, if-range same second", {{"Range", "bytes=0-1"}, {"If-Range", kDate}}, m, Verdict::proceed, "bytes=0-1"},
      {"range, if-range other second", {{"Range", "bytes=0-1"}, {"If-Range", kAfter}}, m, Verdict::proceed, ""},
      {"range, if-range no date", {{"Range", "bytes=0-1"}, {"If-Range", "soon"}}, m, Verdict::proceed, ""},
      {"range, if-range zero time",
       {{"Range", "bytes=0-1"}, {"If-Range", "Mon, 01 Jan 0001 00:00:00 GMT"}},
       zero,
       Verdict::proceed,
       ""},
      {"range, if-range past 9999",
       {{"Range", "bytes=0-1"}, {"If-Range", "Sat, 01 Jan 0000 00:00:00 GMT"}},
       past_9999,
       Verdict::proceed,
       ""},
      {"range, if-range epoch",
       {{"Range", "bytes=0-1"}, {"If-Range", "Thu, 01 Jan 1970 00:00:00 GMT"}},
       epoch,
       Verdict::proceed,
       "bytes=0-1"},
      {"range after a 304 test",
       {{"Range", "bytes=0-1"}, {"If-Modified-Since", kBefore}},
       m,
       Verdict::proceed,
       "bytes=0-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http::RequestHeaders h = headers(c.fields);
    Conditions got = check_conditions(h, c.m);
    EXPECT_EQ(got.verdict, c.verdict);
    EXPECT_EQ(got.range, c.range);
  }
}

}  // namespace
}  // namespace sorvel::fileserver
