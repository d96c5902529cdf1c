// Civil dates, log stamps and HTTP dates.
#include "sorvel/base/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace sorvel {
namespace {

TEST(Clock, CivilFromUnixMatchesTheCLibrary) {
  // Besides the epoch and the second before it, these include 29 February in 2000 and 2024, the
  // first instants of 1900 and 2100, and the last second of 9999.
  for (int64_t s : {int64_t{0}, int64_t{-1}, int64_t{951782400}, int64_t{1714979289}, int64_t{4102444800},
                    int64_t{-2208988800}, int64_t{253402300799}, int64_t{1709164800}}) {
    time_t t = static_cast<time_t>(s);
    struct tm tm;
    gmtime_r(&t, &tm);
    CivilTime c = civil_from_unix(s);
    // struct tm counts years from 1900 and months from 0, while CivilTime holds the full year and
    // months from 1; weekdays count from 0 for Sunday in both.
    EXPECT_EQ(c.year, tm.tm_year + 1900) << s;
    EXPECT_EQ(c.month, tm.tm_mon + 1) << s;
    EXPECT_EQ(c.day, tm.tm_mday) << s;
    EXPECT_EQ(c.hour, tm.tm_hour) << s;
    EXPECT_EQ(c.minute, tm.tm_min) << s;
    EXPECT_EQ(c.second, tm.tm_sec) << s;
    EXPECT_EQ(c.weekday, tm.tm_wday) << s;
  }
}

TEST(Clock, Stamps) {
  CivilTime c = civil_from_unix(1714979289);  // 2024-05-06 07:08:09 UTC
  EXPECT_EQ(log_stamp(c), "2024/05/06 07:08:09");
  EXPECT_EQ(access_stamp(c), "2024/05/06 - 07:08:09");
  EXPECT_EQ(access_stamp(CivilTime{12345, 1, 2, 3, 4, 5}), "12345/01/02 - 03:04:05");
  EXPECT_EQ(log_stamp(CivilTime{-44, 3, 15, 12, 0, 0}), "-0044/03/15 12:00:00");
  EXPECT_EQ(http_date(1714979289), "Mon, 06 May 2024 07:08:09 GMT");
  EXPECT_EQ(http_date(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  // The second argument is an offset in seconds added to UTC: 07:08 plus 3600 gives hour 8.
  EXPECT_EQ(civil_from_unix(1714979289, 3600).hour, 8);
}

TEST(Clock, YearText) {
  EXPECT_EQ(year_text(2026), "2026");
  EXPECT_EQ(year_text(999), "0999");
  EXPECT_EQ(year_text(0), "0000");
  EXPECT_EQ(year_text(12345), "12345");
  // The padding counts digits without the sign; printf's %04d would give "-044".
  EXPECT_EQ(year_text(-44), "-0044");
}

}  // namespace
}  // namespace sorvel
