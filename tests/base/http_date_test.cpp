// Reading the three HTTP date forms.
#include "sorvel/base/http_date.h"

#include <gtest/gtest.h>

#include "sorvel/base/clock.h"

namespace sorvel {
namespace {

constexpr int64_t k1994 = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT

// Each form is tried with small departures, since leniency differs between them: a one-digit day
// passes in the form that ends with the year but not after "Sun,". A one-digit hour is accepted, a
// one-digit minute is not.
TEST(HttpDate, Forms) {
  struct Case {
    const char* text;
    // No value means the text must be refused, which keeps failure apart from a valid result of 0
    // at the epoch.
    std::optional<int64_t> want;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", k1994},
      {"Sunday, 06-Nov-94 08:49:37 GMT", k1994},
      {"Sun Nov  6 08:49:37 1994", k1994},
      {"Sun Nov 6 08:49:37 1994", k1994},
      // Names in any letter case, the weekday not checked against the date.
      {"sun, 06 nov 1994 08:49:37 GMT", k1994},
      {"Mon, 06 Nov 1994 08:49:37 GMT", k1994},
      {"SUNDAY, 06-NOV-94 08:49:37 GMT", k1994},
      // Several blanks where one is written; a one-digit hour.
      {"Sun,  06   Nov 1994 08:49:37   GMT", k1994},
      {"Sun, 06 Nov 1994 8:49:37 GMT", k1994},
      // A fraction of a second is dropped.
      {"Sun, 06 Nov 1994 08:49:37.999 GMT", k1994},
      {"Sun Nov  6 08:49:37,5 1994", k1994},
      // RFC 850 years and zones.
      {"Thursday, 01-Jan-70 00:00:00 GMT", 0},
      {"Monday, 31-Dec-68 23:59:59 GMT", 3124223999},
      {"Sunday, 06-Nov-94 08:49:37 UTC", k1994},
      {"Sunday, 06-Nov-94 08:49:37 PST", k1994},
      {"Sunday, 06-Nov-94 08:49:37 GMT+2", k1994 - 7200},
      {"Sunday, 06-Nov-94 08:49:37 GMT-03", k1994 + 3 * 3600},
      {"Sunday, 06-Nov-94 08:49:37 CEST", k1994},
      {"Sunday, 06-Nov-94 08:49:37 +05", k1994},
      // Far dates.
      {"Sat, 01 Jan 0000 00:00:00 GMT", -62167219200},
      {"Fri, 31 Dec 9999 23:59:59 GMT", 253402300799},
      {"Tue, 29 Feb 2000 00:00:00 GMT", 951782400},
      // Malformed.
      {"", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 gmt", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT ", std::nullopt},
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 94 08:49:37 GMT", std::nullopt},
      {"Sun, 31 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 29 Feb 1900 08:49:37 GMT", std::nullopt},
      {"Sun, 00 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:60 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:4:37 GMT", std::nullopt},
      {"Sun, 06 Xyz 1994 08:49:37 GMT", std::nullopt},
      {"Xyz, 06 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov -994 08:49:37 GMT", std::nullopt},
      {"Sunday, 06-Nov-94 08:49:37 GMT+24", std::nullopt},
      {"Sunday, 06-Nov-94 08:49:37 ABCDEF", std::nullopt},
      {"Sunday, 06-Nov-94 08:49:37 Pst", std::nullopt},
      {"Sun Nov  6 08:49:37 1994 extra", std::nullopt},
      {"1994-11-06T08:49:37Z", std::nullopt},
      {"\xff\xfe", std::nullopt},
  };
  // Two-digit years split by century: 70 gives 1970 and 68 gives 2068. Only a GMT offset moves the
  // result: 08:49:37 GMT+2 is 06:49:37 UTC, hence 7200 less, while PST, CEST and +05 count as zero
  // offset. Days are checked against the month and leap year, so 29 Feb passes in 2000 and fails
  // in 1900.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_http_date(c.text), c.want);
  }
}

// Writing and reading must be inverses for whole seconds, including -1, the last second of 1969. A
// refused text also fails here, since an empty optional never equals a number.
TEST(HttpDate, ReadsWhatIsWritten) {
  for (int64_t t : {int64_t{0}, k1994, int64_t{1700000000}, int64_t{-1}, int64_t{4102444800}}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(parse_http_date(http_date(t)), t);
  }
}

}  // namespace
}  // namespace sorvel
