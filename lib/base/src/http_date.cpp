/*
 * Turns an HTTP date into Unix seconds by trying three layouts in turn: kFixed, kRfc850, then
 * kAsctime. A layout is a table of Steps; parse_with walks it while helpers such as lookup and
 * number strip what they matched from the front of one string_view. A failed step ends that
 * attempt, and the next layout starts again from the full text. The collected fields become
 * seconds through days_from_civil and instant. The caller's now matters only to kRfc850, whose
 * two-digit year full_year has to complete.
 */
#include "sorvel/base/http_date.h"

#include <array>
#include <chrono>

#include "sorvel/base/clock.h"

namespace sorvel {
namespace {

constexpr std::array<std::string_view, 7> kShortDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The pieces a layout is made of.
enum class Item { short_day, long_day, zero_day, under_day, month, year4, year2, hour, min2, sec2, zone, lit };

struct Step {
  Item item;
  std::string_view lit = {};
};

constexpr Step kFixed[] = {{Item::short_day}, {Item::lit, ", "}, {Item::zero_day}, {Item::lit, " "},   {Item::month},
                           {Item::lit, " "},  {Item::year4},     {Item::lit, " "}, {Item::hour},       {Item::lit, ":"},
                           {Item::min2},      {Item::lit, ":"},  {Item::sec2},     {Item::lit, " GMT"}};
constexpr Step kRfc850[] = {{Item::long_day}, {Item::lit, ", "}, {Item::zero_day}, {Item::lit, "-"}, {Item::month},
                            {Item::lit, "-"}, {Item::year2},     {Item::lit, " "}, {Item::hour},     {Item::lit, ":"},
                            {Item::min2},     {Item::lit, ":"},  {Item::sec2},     {Item::lit, " "}, {Item::zone}};
// There is no zone step here, so offset stays 0 and the time is read as UTC.
constexpr Step kAsctime[] = {{Item::short_day}, {Item::lit, " "}, {Item::month},    {Item::lit, " "}, {Item::under_day},
                             {Item::lit, " "},  {Item::hour},     {Item::lit, ":"}, {Item::min2},     {Item::lit, ":"},
                             {Item::sec2},      {Item::lit, " "}, {Item::year4}};

bool is_digit(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Matches a name at the front of v in either case, strips it and returns its index; a miss returns
// -1 and leaves v alone. Only a prefix is compared: kShortDays takes "Sun" from "Sunday, ", and it
// is the ", " step that then fails on "day" and sends the text on to kRfc850.
template <size_t N>
int lookup(const std::array<std::string_view, N>& names, std::string_view& v) {
  for (size_t i = 0; i < N; ++i) {
    std::string_view n = names[i];
    if (v.size() < n.size()) continue;
    bool same = true;
    for (size_t j = 0; j < n.size() && same; ++j) same = lower(v[j]) == lower(n[j]);
    if (same) {
      v.remove_prefix(n.size());
      return static_cast<int>(i);
    }
  }
  return -1;
}

// One or two digits; exactly two when fixed.
bool number(std::string_view& v, bool fixed, int& out) {
  if (!is_digit(v, 0)) return false;
  // A lone digit passes only when fixed is false, as for the hour and for the day in kAsctime.
  if (!is_digit(v, 1)) {
    if (fixed) return false;
    out = v[0] - '0';
    v.remove_prefix(1);
    return true;
  }
  out = (v[0] - '0') * 10 + (v[1] - '0');
  v.remove_prefix(2);
  return true;
}

// A decimal integer with an optional sign, all of the text.
bool small_int(std::string_view s, int& out) {
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  int x = 0;
  for (char c : s) {
    // The bound is tested before the multiplication, so x stays at or below 1000009 and cannot
    // overflow.
    if (c < '0' || c > '9' || x > 100000) return false;
    x = x * 10 + (c - '0');
  }
  out = neg ? -x : x;
  return true;
}

// A blank in the layout matches one or more blanks (none at the very end).
bool literal(std::string_view& v, std::string_view lit) {
  while (!lit.empty()) {
    if (lit[0] == ' ') {
      if (!v.empty() && v[0] != ' ') return false;
      while (!lit.empty() && lit[0] == ' ') lit.remove_prefix(1);
      while (!v.empty() && v[0] == ' ') v.remove_prefix(1);
      continue;
    }
    if (v.empty() || v[0] != lit[0]) return false;
    lit.remove_prefix(1);
    v.remove_prefix(1);
  }
  return true;
}

// "+h" or "-hh" (hours 0..23): its length, 0 when it is none.
size_t signed_offset(std::string_view v, int& hours) {
  if (v.empty() || (v[0] != '+' && v[0] != '-')) return 0;
  size_t i = 1;
  int64_t x = 0;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9' && x <= 23) x = x * 10 + (v[i++] - '0');
  // A sign without digits (i still 1) or more than 23 hours is no offset: "+230" stops at x = 230
  // and gives 0.
  if (i == 1 || x > 23) return 0;
  hours = static_cast<int>(v[0] == '-' ? -x : x);
  return i;
}

// A zone name ("UTC", "GMT" with an optional hour offset, or three to five
// upper-case letters): its length and its offset east of UTC. Names other
// than GMT with an offset are taken as UTC.
bool zone(std::string_view& v, int& offset) {
  offset = 0;
  if (v.substr(0, 3) == "UTC") {
    v.remove_prefix(3);
    return true;
  }
  if (v.size() < 3) return false;
  size_t n = 0;
  if (v.substr(0, 4) == "ChST" || v.substr(0, 4) == "MeST") {
    n = 4;
  } else if (v.substr(0, 3) == "GMT") {
    int hours = 0;
    // "GMT+5" gives offset 18000. When off is 0 only "GMT" is taken, and anything after it stays
    // in v and makes parse_with refuse the text.
    size_t off = signed_offset(v.substr(3), hours);
    n = 3 + off;
    if (off > 0) offset = hours * 3600;
  } else if (v[0] == '+' || v[0] == '-') {
    int hours = 0;
    n = signed_offset(v, hours);
    if (n == 0) return false;
  } else {
    // The scan goes to six, one more than the longest name, so that a run of six letters is
    // refused instead of being cut to five.
    size_t upper = 0;
    while (upper < 6 && upper < v.size() && v[upper] >= 'A' && v[upper] <= 'Z') ++upper;
    if (upper == 3)
      n = 3;
    else if (upper == 4 && (v[3] == 'T' || v.substr(0, 4) == "WITA"))
      n = 4;
    else if (upper == 5 && v[4] == 'T')
      n = 5;
    else
      return false;
  }
  v.remove_prefix(n);
  return true;
}

bool leap(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int days_in(int month, int64_t year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

// Days from 1 January 1970, negative before it. Years are counted from March, which puts the leap
// day last, so doy needs no leap test; an era is 400 years, or 146097 days. For 1 January 1970
// itself y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 - 719468 is
// 0.
int64_t days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2;
  // Division truncates toward zero, so a negative y is shifted by 399 to round down and keep yoe
  // within 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The instant of a civil date and time, offset seconds east of UTC.
int64_t instant(int64_t year, int month, int day, int64_t seconds_of_day, int offset) {
  // Clocks east of UTC run ahead, so the offset is subtracted: 01:00 at offset 3600 is 00:00 UTC.
  return days_from_civil(year, month, day) * 86400 + seconds_of_day - offset;
}

// The year ending in the two digits yy of a date (RFC 9110, section 5.6.7):
// the latest such year whose date is not more than 50 years after now.
int64_t full_year(int yy, int month, int day, int64_t seconds_of_day, int offset, int64_t now) {
  const CivilTime n = civil_from_unix(now);
  const int64_t limit = instant(n.year + 50, n.month, n.day, n.hour * 3600 + n.minute * 60 + n.second, 0);
  // With now in 2030, yy = 85 gives past 1985, and 2085 lies beyond the 2080 limit, so 1985
  // stands; yy = 75 gives 1975, but 2075 is within the limit and wins.
  const int64_t past = n.year - ((n.year - yy) % 100 + 100) % 100;  // the latest year so far ending in yy
  const int64_t future = past + 100;
  return instant(future, month, day, seconds_of_day, offset) > limit ? past : future;
}

template <size_t N>
std::optional<int64_t> parse_with(const Step (&layout)[N], std::string_view v, int64_t now) {
  int64_t year = 0;
  std::optional<int> two_digit;  // the year's two digits, when the layout has only those
  int month = 0, day = 0, hour = 0, minute = 0, second = 0, offset = 0;
  for (const Step& s : layout) {
    switch (s.item) {
      case Item::lit:
        if (!literal(v, s.lit)) return std::nullopt;
        break;
      case Item::short_day:
        if (lookup(kShortDays, v) < 0) return std::nullopt;
        break;
      case Item::long_day:
        if (lookup(kLongDays, v) < 0) return std::nullopt;
        break;
      case Item::month:
        // A miss is -1, so 0 means no month and a match is 1..12, the range days_in needs for its
        // table index.
        month = lookup(kMonths, v) + 1;
        if (month == 0) return std::nullopt;
        break;
      case Item::under_day:
        if (!v.empty() && v[0] == ' ') v.remove_prefix(1);
        if (!number(v, false, day)) return std::nullopt;
        break;
      case Item::zero_day:
        if (!number(v, true, day)) return std::nullopt;
        break;
      case Item::year4: {
        int y = 0;
        // small_int accepts a sign, so the digit test is what keeps "-123" from passing as a year.
        if (v.size() < 4 || !is_digit(v, 0) || !small_int(v.substr(0, 4), y)) return std::nullopt;
        year = y;
        v.remove_prefix(4);
        break;
      }
      case Item::year2: {
        int y = 0;
        if (v.size() < 2 || !small_int(v.substr(0, 2), y)) return std::nullopt;
        two_digit = y;
        v.remove_prefix(2);
        break;
      }
      case Item::hour:
        if (!number(v, false, hour) || hour >= 24) return std::nullopt;
        break;
      case Item::min2:
        if (!number(v, true, minute) || minute >= 60) return std::nullopt;
        break;
      case Item::sec2:
        if (!number(v, true, second) || second >= 60) return std::nullopt;
        // A fraction of a second is accepted and dropped.
        if (v.size() >= 2 && (v[0] == '.' || v[0] == ',') && is_digit(v, 1)) {
          size_t n = 2;
          while (is_digit(v, n)) ++n;
          v.remove_prefix(n);
        }
        break;
      case Item::zone:
        if (!zone(v, offset)) return std::nullopt;
        break;
    }
  }
  if (!v.empty()) return std::nullopt;
  const int64_t seconds_of_day = hour * 3600 + minute * 60 + second;
  // This waits for the whole layout because full_year compares instants and the zone comes last.
  // The day check has to follow it, since 29 February depends on the year.
  if (two_digit) year = full_year(*two_digit, month, day, seconds_of_day, offset, now);
  if (day < 1 || day > days_in(month, year)) return std::nullopt;
  return instant(year, month, day, seconds_of_day, offset);
}

}  // namespace

std::optional<int64_t> parse_http_date(std::string_view text, int64_t now) {
  if (auto t = parse_with(kFixed, text, now)) return t;
  if (auto t = parse_with(kRfc850, text, now)) return t;
  return parse_with(kAsctime, text, now);
}

std::optional<int64_t> parse_http_date(std::string_view text) {
  return parse_http_date(text, std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
}

}  // namespace sorvel
