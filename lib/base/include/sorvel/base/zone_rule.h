// The POSIX time-zone rule ("CET-1CEST,M3.5.0,M10.5.0/3") that a zone file's
// footer carries for instants after its last transition: parsing and the
// offset in force at an instant.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sorvel {

class PosixZoneRule {
 public:
  // The rule of a footer text, or nothing when the text is malformed.
  static std::optional<PosixZoneRule> parse(std::string_view text);

  // Offset east of UTC, in seconds, at the given instant.
  int offset_at(int64_t unix_seconds) const;

  int std_offset() const { return std_offset_; }
  bool has_dst() const { return has_dst_; }

 private:
  // A change date: "Jn" (1..365, 29 February never counted), "n" (0..365,
  // counted from zero) or "Mm.w.d" (day d of week w of month m, week 5 being
  // the last), with the local time of day of the change.
  struct ChangeDate {
    enum class Kind { julian, zero_based, month_week_day } kind = Kind::month_week_day;
    int day = 0;
    int week = 0;
    int month = 0;
    int time = 2 * 3600;
  };
  // Seconds from the start of the UTC year to the change, given the offset in
  // force just before it.
  static int64_t change_in_year(int64_t year, const ChangeDate& date, int offset_before);
  static bool parse_date(std::string_view& s, ChangeDate& out);

  int std_offset_ = 0;  // east of UTC
  bool has_dst_ = false;
  int dst_offset_ = 0;
  ChangeDate start_, end_;
};

}  // namespace sorvel
