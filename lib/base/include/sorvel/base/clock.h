// Clocks and dates: civil time in UTC and in the local time zone (settled once
// from TZ at first use), the standard logger's and the access line's stamps,
// HTTP dates.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace sorvel {

using WallTime = std::chrono::system_clock::time_point;

struct CivilTime {
  int64_t year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0, minute = 0, second = 0;
  int weekday = 4;     // 0 = Sunday
  int64_t nanos = 0;   // within the second
  int utc_offset = 0;  // seconds east of UTC
};

// Whole seconds since the Unix epoch, rounded down (also before 1970).
int64_t unix_seconds(WallTime t);
// Civil time of a count of seconds since the Unix epoch, shifted by offset.
CivilTime civil_from_unix(int64_t unix_seconds, int utc_offset = 0);
// Civil time in the local time zone (settled on first use; see local_zone.h).
CivilTime local_time(WallTime t);

// Room for a stamp of any year.
using StampText = std::array<char, 40>;
// "YYYY/MM/DD HH:MM:SS" (the standard logger's prefix, without its blank),
// written into buf.
std::string_view format_log_stamp(const CivilTime& t, StampText& buf);
// "YYYY/MM/DD - HH:MM:SS" (21 characters for four-digit years), written into buf.
std::string_view format_access_stamp(const CivilTime& t, StampText& buf);
// The same two stamps as strings.
std::string log_stamp(const CivilTime& t);
std::string access_stamp(const CivilTime& t);
// Four digits, zero-padded; more digits written whole; a leading "-" before
// year 0. Written into buf, or as a string.
std::string_view format_year(int64_t year, StampText& buf);
std::string year_text(int64_t year);

// HTTP date (IMF-fixdate), 29 characters: "Mon, 02 Jan 2006 15:04:05 GMT".
// Its four-digit year holds the instants of the years 0000 to 9999 only.
inline constexpr size_t kHttpDateLen = 29;
inline constexpr int64_t kFirstHttpDate = -62167219200;  // Sat, 01 Jan 0000 00:00:00 GMT
inline constexpr int64_t kLastHttpDate = 253402300799;   // Fri, 31 Dec 9999 23:59:59 GMT
constexpr bool http_date_fits(int64_t unix_seconds) {
  return unix_seconds >= kFirstHttpDate && unix_seconds <= kLastHttpDate;
}
void format_http_date(int64_t unix_seconds, char out[kHttpDateLen]);
std::string http_date(int64_t unix_seconds);

}  // namespace sorvel
