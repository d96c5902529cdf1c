/*
 * Parses POSIX time-zone rules such as "CET-1CEST,M3.5.0,M10.5.0/3" and finds the UTC offset at an
 * instant. The parse helpers consume what they read from the front of a shared view, so they must
 * be called in the order of the text, and leftover characters make the rule invalid. Abbreviations
 * are checked but not kept. A lookup expresses the instant and both changes as seconds since the
 * start of the UTC year and compares them.
 */
#include "sorvel/base/zone_rule.h"

namespace sorvel {
namespace {

bool is_leap(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int days_in_month(int month, int64_t year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// Plain division rounds towards zero: -1 / 86400 is 0, but one second before 1970 belongs to day
// -1.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, int m, int d) {
  // Years are counted from March here, so January and February belong to the year before and the
  // leap day comes last.
  y -= m <= 2;
  int64_t era = floor_div(y, 400);
  int64_t yoe = y - era * 400;
  // Gives the day within the March-based year: 1 March is 0 and 1 April is (153 + 2) / 5 = 31.
  int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + doe - 719468;
}

int64_t year_of_day(int64_t days) {
  int64_t z = days + 719468;
  int64_t era = floor_div(z, 146097);
  int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing by 365. On the last day of an era, 146096 - 100 + 4 -
  // 1 = 145999 gives year 399; without the last term it would be 146000 and year 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  // mp counts months from March, so 10 and 11 are January and February of the next civil year.
  return yoe + era * 400 + (mp >= 10 ? 1 : 0);
}

// Further digits stay in s, where the caller's next check meets them. The limit also keeps n from
// overflowing.
bool parse_number(std::string_view& s, int& out, int max_digits) {
  int n = 0, digits = 0;
  while (!s.empty() && s[0] >= '0' && s[0] <= '9' && digits < max_digits) {
    n = n * 10 + (s[0] - '0');
    s.remove_prefix(1);
    ++digits;
  }
  out = n;
  return digits > 0;
}

// A zone abbreviation: three or more letters, or "<...>" of letters, digits and signs.
bool parse_name(std::string_view& s) {
  size_t n = 0;
  if (!s.empty() && s[0] == '<') {
    size_t close = s.find('>');
    // At index 4 or later the bracket encloses at least three characters, as in "<+03>".
    if (close == std::string_view::npos || close < 4) return false;
    for (size_t i = 1; i < close; ++i) {
      char c = s[i];
      bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-';
      if (!ok) return false;
    }
    s.remove_prefix(close + 1);
    return true;
  }
  while (n < s.size() && ((s[n] >= 'A' && s[n] <= 'Z') || (s[n] >= 'a' && s[n] <= 'z'))) ++n;
  if (n < 3) return false;
  s.remove_prefix(n);
  return true;
}

// "[+-]hh[:mm[:ss]]" as seconds; hours up to 167 (the extended form of change times).
bool parse_time(std::string_view& s, int& out) {
  int sign = 1;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    if (s[0] == '-') sign = -1;
    s.remove_prefix(1);
  }
  int h = 0, m = 0, sec = 0;
  if (!parse_number(s, h, 3) || h > 167) return false;
  if (!s.empty() && s[0] == ':') {
    s.remove_prefix(1);
    if (!parse_number(s, m, 2) || m > 59) return false;
    if (!s.empty() && s[0] == ':') {
      s.remove_prefix(1);
      if (!parse_number(s, sec, 2) || sec > 59) return false;
    }
  }
  // The sign covers the whole time, so "-1:30" is -5400.
  out = sign * (h * 3600 + m * 60 + sec);
  return true;
}

// A UTC offset as written in the rule: west of UTC positive, at most 24 hours.
bool parse_offset(std::string_view& s, int& east) {
  int west = 0;
  if (!parse_time(s, west) || west > 24 * 3600 || west < -24 * 3600) return false;
  east = -west;
  return true;
}

}  // namespace

bool PosixZoneRule::parse_date(std::string_view& s, ChangeDate& out) {
  if (s.empty()) return false;
  if (s[0] == 'J') {
    s.remove_prefix(1);
    out.kind = ChangeDate::Kind::julian;
    if (!parse_number(s, out.day, 3) || out.day < 1 || out.day > 365) return false;
  } else if (s[0] == 'M') {
    s.remove_prefix(1);
    out.kind = ChangeDate::Kind::month_week_day;
    if (!parse_number(s, out.month, 2) || out.month < 1 || out.month > 12) return false;
    if (s.empty() || s[0] != '.') return false;
    s.remove_prefix(1);
    if (!parse_number(s, out.week, 1) || out.week < 1 || out.week > 5) return false;
    if (s.empty() || s[0] != '.') return false;
    s.remove_prefix(1);
    // No lower check is needed, since parse_number accepts no minus sign; 0 is Sunday.
    if (!parse_number(s, out.day, 1) || out.day > 6) return false;
  } else {
    out.kind = ChangeDate::Kind::zero_based;
    if (!parse_number(s, out.day, 3) || out.day > 365) return false;
  }
  // Without "/time" the change happens at 02:00 local time.
  out.time = 2 * 3600;
  if (!s.empty() && s[0] == '/') {
    s.remove_prefix(1);
    if (!parse_time(s, out.time)) return false;
  }
  return true;
}

std::optional<PosixZoneRule> PosixZoneRule::parse(std::string_view s) {
  PosixZoneRule r;
  if (!parse_name(s) || !parse_offset(s, r.std_offset_)) return std::nullopt;
  if (s.empty()) return r;
  if (!parse_name(s)) return std::nullopt;
  r.has_dst_ = true;
  // Summer time is one hour ahead of standard time unless the rule states its own offset, which
  // then replaces this.
  r.dst_offset_ = r.std_offset_ + 3600;
  if (!s.empty() && s[0] != ',' && !parse_offset(s, r.dst_offset_)) return std::nullopt;
  if (s.empty()) {
    // No change dates given: the customary ones of the United States.
    r.start_ = ChangeDate{ChangeDate::Kind::month_week_day, 0, 2, 3, 2 * 3600};
    r.end_ = ChangeDate{ChangeDate::Kind::month_week_day, 0, 1, 11, 2 * 3600};
    return r;
  }
  if (s[0] != ',') return std::nullopt;
  s.remove_prefix(1);
  if (!parse_date(s, r.start_) || s.empty() || s[0] != ',') return std::nullopt;
  s.remove_prefix(1);
  if (!parse_date(s, r.end_) || !s.empty()) return std::nullopt;
  return r;
}

// Returns seconds since the start of the year in UTC. The rule gives local time, so offset_before
// must be the offset in force just before the change. The result may be negative or run past the
// year's end.
int64_t PosixZoneRule::change_in_year(int64_t year, const ChangeDate& date, int offset_before) {
  int64_t day = 0;
  switch (date.kind) {
    case ChangeDate::Kind::julian:
      day = date.day - 1;
      // This form never counts 29 February: J60 is 1 March in every year, so in a leap year index
      // 59 becomes 60.
      if (is_leap(year) && day >= 59) ++day;
      break;
    case ChangeDate::Kind::zero_based:
      day = date.day;
      break;
    case ChangeDate::Kind::month_week_day: {
      int64_t first = days_from_civil(year, date.month, 1);
      // 1970-01-01 was a Thursday, hence the 4; the floored remainder also holds for earlier
      // years.
      int first_weekday = static_cast<int>(floor_div(first + 4, 7) * -7 + first + 4);  // 0 = Sunday
      int mday = (date.day - first_weekday + 7) % 7;  // zero-based day of the first such weekday
      // Week 5 means the last such weekday, so the loop stops before leaving the month. For the
      // last Sunday of March 2024, mday runs 2, 9, 16, 23, 30, which is the 31st.
      for (int w = 1; w < date.week && mday + 7 < days_in_month(date.month, year); ++w) mday += 7;
      day = first + mday - days_from_civil(year, 1, 1);
      break;
    }
  }
  return day * 86400 + date.time - offset_before;
}

int PosixZoneRule::offset_at(int64_t unix_seconds) const {
  if (!has_dst_) return std_offset_;
  int64_t year = year_of_day(floor_div(unix_seconds, 86400));
  int64_t in_year = unix_seconds - days_from_civil(year, 1, 1) * 86400;
  int64_t start = change_in_year(year, start_, std_offset_);
  // The end is written in summer time, the start in standard time, so each is converted with a
  // different offset.
  int64_t end = change_in_year(year, end_, dst_offset_);
  // The instant of the start already has summer time; the instant of the end no longer does.
  if (start < end) return in_year >= start && in_year < end ? dst_offset_ : std_offset_;
  // Southern hemisphere: summer time spans the turn of the year.
  return in_year >= end && in_year < start ? std_offset_ : dst_offset_;
}

}  // namespace sorvel
