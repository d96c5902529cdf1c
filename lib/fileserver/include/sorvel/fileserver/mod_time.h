// A file's modification time as examine gives it, and its HTTP date form.
#pragma once

#include <cstdint>
#include <string>

#include "sorvel/base/clock.h"

namespace sorvel::fileserver {

// Seconds since the Unix epoch of the zero time (January 1 of year 1, UTC),
// which stands for "the system gave no time".
inline constexpr int64_t kZeroTimeUnix = -62135596800;

struct ModTime {
  int64_t sec = kZeroTimeUnix;  // seconds since the epoch, rounded towards the past
  int32_t nsec = 0;             // 0 .. 999,999,999

  bool is_zero() const { return sec == kZeroTimeUnix && nsec == 0; }
  bool is_epoch() const { return sec == 0 && nsec == 0; }
  // The zero time, or a time that no HTTP date can write (before the year 0
  // or from the year 10000 on): either says nothing about the file.
  bool is_unknown() const { return is_zero() || !http_date_fits(sec); }
  // Neither unknown nor the epoch: the only times worth announcing.
  bool usable() const { return !is_unknown() && !is_epoch(); }
};

// The HTTP date of the time, cut to whole seconds (29 characters).
std::string http_date_of(ModTime t);

}  // namespace sorvel::fileserver
