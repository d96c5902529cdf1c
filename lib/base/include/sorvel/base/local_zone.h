// The local time zone: settled once from TZ at first use (zone files looked up
// in the host's folders, UTC when nothing can be settled), then only read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sorvel {

class LocalZone {
 public:
  virtual ~LocalZone() = default;
  // Offset east of UTC, in seconds, in force at the given instant.
  virtual int offset_at(int64_t unix_seconds) const = 0;
};

// The process's zone (settled on first call; thread-safe).
const LocalZone& local_zone();

}  // namespace sorvel
