/*
 * Keeps the formatted stamps of one second, so that repeated calls within it skip the formatting.
 */
#include "sorvel/base/local_second.h"

namespace sorvel {

const LocalSecond& LocalSecond::at(WallTime t) {
  const int64_t second = unix_seconds(t);
  if (valid_ && second == second_) return *this;
  const CivilTime c = local_time(t);
  access_len_ = static_cast<uint8_t>(format_access_stamp(c, access_).size());
  year_len_ = static_cast<uint8_t>(format_year(c.year, year_).size());
  second_ = second;
  valid_ = true;
  return *this;
}

const LocalSecond& local_second(WallTime t) {
  // One object per thread needs no lock, but a later call may rewrite what an earlier reference
  // shows.
  thread_local LocalSecond current;
  return current.at(t);
}

}  // namespace sorvel
