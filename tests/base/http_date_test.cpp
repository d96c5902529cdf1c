// Reading the three HTTP date forms.
#include "sorvel/base/http_date.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

#include "sorvel/base/clock.h"

namespace sorvel {
namespace {

constexpr int64_t k1994 = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
constexpr int64_t kNow = 1714979289;  // Mon, 06 May 2024 07:08:09 GMT

// Seconds since the epoch of a UTC date and time.
int64_t utc(int64_t year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  std::tm tm{};
  tm.tm_year = static_cast<int>(year - 1900);
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return static_cast<int64_t>(::timegm(&tm));
}

TEST(HttpDate, Forms) {
  struct Case {
    const char* text;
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
      // RFC 850 zones (its years: TwoDigitYearsAgainstNow).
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_http_date(c.text, kNow), c.want);
  }
}

// A two-digit year is the latest year with those digits whose date lies not
// more than 50 years after now.
TEST(HttpDate, TwoDigitYearsAgainstNow) {
  const int64_t end_of_2099 = utc(2099, 12, 31, 12);
  struct Case {
    int64_t now;
    const char* text;
    int64_t want;
  } cases[] = {
      {kNow, "Monday, 06-May-24 07:08:09 GMT", kNow},
      {kNow, "Tuesday, 31-Dec-24 23:59:59 GMT", utc(2024, 12, 31, 23, 59, 59)},
      {kNow, "Friday, 01-Jan-25 00:00:00 GMT", utc(2025, 1, 1)},
      {kNow, "Monday, 31-Dec-68 23:59:59 GMT", utc(2068, 12, 31, 23, 59, 59)},
      {kNow, "Monday, 01-Jan-69 00:00:00 GMT", utc(2069, 1, 1)},
      {kNow, "Sunday, 31-Dec-73 23:59:59 GMT", utc(2073, 12, 31, 23, 59, 59)},
      // Exactly 50 years ahead still counts as ahead; a second more does not.
      {kNow, "Sunday, 06-May-74 07:08:09 GMT", utc(2074, 5, 6, 7, 8, 9)},
      {kNow, "Sunday, 06-May-74 07:08:10 GMT", utc(1974, 5, 6, 7, 8, 10)},
      // The zone counts: 09:08:09 two hours east of UTC is 07:08:09 UTC.
      {kNow, "Sunday, 06-May-74 09:08:09 GMT+2", utc(2074, 5, 6, 7, 8, 9)},
      {kNow, "Sunday, 06-May-74 06:08:10 GMT-1", utc(1974, 5, 6, 7, 8, 10)},
      {kNow, "Tuesday, 01-Jan-75 00:00:00 GMT", utc(1975, 1, 1)},
      {kNow, "Friday, 31-Dec-99 23:59:59 GMT", utc(1999, 12, 31, 23, 59, 59)},
      {kNow, "Saturday, 01-Jan-00 00:00:00 GMT", utc(2000, 1, 1)},
      // Near the turn of a century the next one is reached.
      {end_of_2099, "Friday, 01-Jan-00 00:00:00 GMT", utc(2100, 1, 1)},
      {end_of_2099, "Sunday, 31-Dec-49 12:00:00 GMT", utc(2149, 12, 31, 12)},
      {end_of_2099, "Saturday, 31-Dec-50 12:00:00 GMT", utc(2050, 12, 31, 12)},
      {end_of_2099, "Thursday, 31-Dec-99 12:00:00 GMT", utc(2099, 12, 31, 12)},
      // A leap day is checked against the year chosen: 2100 has none, 2096 has.
      {end_of_2099, "Monday, 29-Feb-00 00:00:00 GMT", -1},
      {end_of_2099, "Wednesday, 29-Feb-96 00:00:00 GMT", utc(2096, 2, 29)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<int64_t> got = parse_http_date(c.text, c.now);
    if (c.want == -1) {
      EXPECT_EQ(got, std::nullopt);
    } else {
      EXPECT_EQ(got, c.want);
    }
  }
}

// Without a time given, the system clock's is used.
TEST(HttpDate, TwoDigitYearsAgainstTheClock) {
  const CivilTime n = civil_from_unix(std::time(nullptr));
  static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d-%s-%02d 00:00:00 GMT", kDays[n.weekday], n.day, kMonths[n.month - 1],
                static_cast<int>(n.year % 100));
  EXPECT_EQ(parse_http_date(text), utc(n.year, n.month, n.day)) << text;
}

TEST(HttpDate, ReadsWhatIsWritten) {
  for (int64_t t : {int64_t{0}, k1994, int64_t{1700000000}, int64_t{-1}, int64_t{4102444800}}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(parse_http_date(http_date(t), kNow), t);
  }
}

}  // namespace
}  // namespace sorvel
