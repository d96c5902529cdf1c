/*
 * Turns instants into civil time by integer arithmetic and writes the fields as fixed-layout text.
 * A wall time is floored to whole seconds, the local zone gives the offset for that second, and
 * civil_from_unix splits the shifted count into date and time of day. The view-returning writers
 * fill the caller's buffer, so their result lasts only as long as it does; the string forms copy
 * from a buffer of their own.
 */
#include "sorvel/base/clock.h"

#include <algorithm>

#include "sorvel/base/local_zone.h"

namespace sorvel {
namespace {

constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Division truncates towards zero, so an inexact negative quotient is lowered by one: -1 / 86400
// gives -1, placing the second before the epoch on the previous day.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

void two(char* p, int v) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

CivilTime civil_from_unix(int64_t unix_seconds, int utc_offset) {
  int64_t s = unix_seconds + utc_offset;
  int64_t days = floor_div(s, 86400);
  int64_t rem = s - days * 86400;
  CivilTime t;
  t.utc_offset = utc_offset;
  t.hour = static_cast<int>(rem / 3600);
  t.minute = static_cast<int>(rem % 3600 / 60);
  t.second = static_cast<int>(rem % 60);
  // Day 0 was a Thursday, hence + 4. Flooring keeps the result in 0..6 before 1970: day -5 gives 7
  // - 5 + 4 = 6, a Saturday.
  t.weekday = static_cast<int>(floor_div(days + 4, 7) * -7 + days + 4);
  // Civil-from-days over 400-year eras.
  int64_t z = days + 719468;
  // z counts days from 1 March of year 0, so a leap day comes last in its year.
  int64_t era = floor_div(z, 146097);
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March: doy 306 gives mp 10 and day 1, which is 1 January of year y + 1.
  int64_t mp = (5 * doy + 2) / 153;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = t.month <= 2 ? y + 1 : y;
  return t;
}

namespace {
int64_t unix_nanos(WallTime t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}
}  // namespace

int64_t unix_seconds(WallTime t) { return floor_div(unix_nanos(t), 1000000000); }

CivilTime local_time(WallTime t) {
  int64_t secs = unix_seconds(t);
  CivilTime c = civil_from_unix(secs, local_zone().offset_at(secs));
  // Since secs is rounded down, this stays within 0..999999999 before the epoch too.
  c.nanos = unix_nanos(t) - secs * 1000000000;
  return c;
}

namespace {

// Four digits, zero-padded; more digits written whole; a leading "-" before
// year 0. Returns the end of what was written.
char* put_year(char* p, int64_t year) {
  if (year < 0) *p++ = '-';
  // Negating as unsigned keeps the smallest int64_t from overflowing.
  uint64_t u = year < 0 ? 0 - static_cast<uint64_t>(year) : static_cast<uint64_t>(year);
  char digits[20];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u > 0 || n < 4);
  while (n > 0) *p++ = digits[--n];
  return p;
}

// "HH:MM:SS".
void put_clock(char* p, const CivilTime& t) {
  two(p, t.hour);
  p[2] = ':';
  two(p + 3, t.minute);
  p[5] = ':';
  two(p + 6, t.second);
}

// "YYYY/MM/DD" + between + "HH:MM:SS".
std::string_view format_stamp(const CivilTime& t, std::string_view between, StampText& buf) {
  // The year's width varies, so later positions count from its end. At most 20 + 6 + 3 + 8 = 37 of
  // the 40 bytes are used.
  char* p = put_year(buf.data(), t.year);
  p[0] = '/';
  two(p + 1, t.month);
  p[3] = '/';
  two(p + 4, t.day);
  p += 6;
  p = std::copy(between.begin(), between.end(), p);
  put_clock(p, t);
  return std::string_view(buf.data(), static_cast<size_t>(p + 8 - buf.data()));
}

}  // namespace

std::string_view format_year(int64_t year, StampText& buf) {
  return std::string_view(buf.data(), static_cast<size_t>(put_year(buf.data(), year) - buf.data()));
}

std::string year_text(int64_t year) {
  StampText buf;
  return std::string(format_year(year, buf));
}

std::string_view format_log_stamp(const CivilTime& t, StampText& buf) { return format_stamp(t, " ", buf); }

std::string_view format_access_stamp(const CivilTime& t, StampText& buf) { return format_stamp(t, " - ", buf); }

std::string log_stamp(const CivilTime& t) {
  StampText buf;
  return std::string(format_log_stamp(t, buf));
}

std::string access_stamp(const CivilTime& t) {
  StampText buf;
  return std::string(format_access_stamp(t, buf));
}

void format_http_date(int64_t unix_seconds, char out[kHttpDateLen]) {
  CivilTime t = civil_from_unix(unix_seconds, 0);
  const char* wd = kWeekdays[t.weekday];
  const char* mo = kMonths[t.month - 1];
  out[0] = wd[0];
  out[1] = wd[1];
  out[2] = wd[2];
  out[3] = ',';
  out[4] = ' ';
  two(out + 5, t.day);
  out[7] = ' ';
  out[8] = mo[0];
  out[9] = mo[1];
  out[10] = mo[2];
  out[11] = ' ';
  // Four digits keep the fixed positions valid; year 10000 would read 0000, so the range is for
  // the caller to check with http_date_fits.
  int64_t y = t.year < 0 ? 0 : t.year % 10000;
  out[12] = static_cast<char>('0' + y / 1000);
  out[13] = static_cast<char>('0' + y / 100 % 10);
  out[14] = static_cast<char>('0' + y / 10 % 10);
  out[15] = static_cast<char>('0' + y % 10);
  out[16] = ' ';
  put_clock(out + 17, t);
  out[25] = ' ';
  out[26] = 'G';
  out[27] = 'M';
  out[28] = 'T';
}

std::string http_date(int64_t unix_seconds) {
  char buf[kHttpDateLen];
  format_http_date(unix_seconds, buf);
  return std::string(buf, kHttpDateLen);
}

}  // namespace sorvel
