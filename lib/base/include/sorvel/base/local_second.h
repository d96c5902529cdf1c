// The local time of the current second, worked out and formatted once per
// second on each thread: the access line's stamp and the four-digit year.
#pragma once

#include <cstdint>
#include <string_view>

#include "sorvel/base/clock.h"

namespace sorvel {

// The texts of the second that the last instant given fell in; they are
// worked out again only when an instant of another second comes.
class LocalSecond {
 public:
  // Moves to the second that t falls in (nothing to do within the same one).
  const LocalSecond& at(WallTime t);
  // "YYYY/MM/DD - HH:MM:SS" in local time (format_access_stamp).
  std::string_view access_stamp() const { return {access_.data(), access_len_}; }
  // The local year (format_year).
  std::string_view year() const { return {year_.data(), year_len_}; }

 private:
  bool valid_ = false;
  int64_t second_ = 0;
  StampText access_{};
  StampText year_{};
  uint8_t access_len_ = 0;
  uint8_t year_len_ = 0;
};

// This thread's local second, moved to the one t falls in. Its texts hold
// until the thread asks for an instant of another second.
const LocalSecond& local_second(WallTime t);

}  // namespace sorvel
