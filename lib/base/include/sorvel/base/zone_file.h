// Zone rules read from compiled zone data (the TZif format, versions 1 to 4):
// the transitions with their offsets, and the footer rule for instants after
// the last transition.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "sorvel/base/local_zone.h"
#include "sorvel/base/zone_rule.h"

namespace sorvel {

class ZoneFileRules final : public LocalZone {
 public:
  // The rules held by the bytes of a zone file, or nothing when they are not
  // valid zone data. Files of version 2 and later are read from their 64-bit
  // section.
  static std::unique_ptr<const ZoneFileRules> parse(std::string_view bytes);

  int offset_at(int64_t unix_seconds) const override;

 private:
  struct Type {
    int32_t offset;
    bool dst;
  };
  struct Transition {
    int64_t at;
    uint8_t type;
  };

  std::vector<Type> types_;
  std::vector<Transition> transitions_;  // ascending
  size_t first_type_ = 0;                // in force before the first transition
  std::optional<PosixZoneRule> footer_;
};

}  // namespace sorvel
