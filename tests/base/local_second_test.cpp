// The per-second local texts: the same as formatting the instant afresh, on
// either side of a second, a year and a clock step backwards.
#include "sorvel/base/local_second.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "sorvel/base/local_zone.h"

namespace sorvel {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

WallTime at_seconds(int64_t s) { return WallTime(seconds(s)); }

// What the texts must be: the instant formatted on its own.
void expect_fresh(const LocalSecond& cached, WallTime t) {
  const CivilTime c = local_time(t);
  EXPECT_EQ(cached.access_stamp(), access_stamp(c));
  EXPECT_EQ(cached.year(), year_text(c.year));
}

TEST(LocalSecond, FollowsTheInstantAcrossSecondsAndYears) {
  // The last second of 2024 and the first of 2025 in the local zone.
  const int64_t new_year = 1735689600 - local_zone().offset_at(1735689600);
  const WallTime instants[] = {
      at_seconds(new_year - 1),
      at_seconds(new_year - 1) + milliseconds(999),  // the same second
      at_seconds(new_year),                          // the next one, and a new year
      at_seconds(new_year) + milliseconds(1),
      at_seconds(new_year - 1) + milliseconds(500),  // the clock stepped back
      WallTime(milliseconds(200)),
      WallTime(milliseconds(-500)),  // before 1970: rounded down, so not the second above
      at_seconds(1714979289),
  };
  LocalSecond cached;
  for (WallTime t : instants) {
    SCOPED_TRACE(std::chrono::duration_cast<milliseconds>(t.time_since_epoch()).count());
    expect_fresh(cached.at(t), t);
  }
  EXPECT_EQ(cached.at(at_seconds(new_year - 1)).year(), "2024");
  EXPECT_EQ(cached.at(at_seconds(new_year)).year(), "2025");
}

TEST(LocalSecond, EachThreadKeepsItsOwn) {
  const WallTime t = at_seconds(1714979289);
  const LocalSecond& mine = local_second(t);
  expect_fresh(mine, t);
  EXPECT_EQ(&local_second(t + milliseconds(400)), &mine);
}

}  // namespace
}  // namespace sorvel
