// The local time zone: settled once from TZ at first use (zone files looked up
// in the host's folders, UTC when nothing can be settled), then only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace sorvel {

class LocalZone {
 public:
  virtual ~LocalZone() = default;
  // Offset east of UTC, in seconds, in force at the given instant.
  virtual int offset_at(int64_t unix_seconds) const = 0;
};

// The host's folders of zone files, searched in this order for a zone name.
inline constexpr std::string_view kZoneFolders[] = {"/usr/share/zoneinfo/", "/usr/share/lib/zoneinfo/",
                                                    "/usr/lib/locale/TZ/", "/etc/zoneinfo"};
// The host's configured zone, used when TZ is unset.
inline constexpr std::string_view kHostZoneFile = "/etc/localtime";
// Zone files larger than this are refused.
inline constexpr size_t kMaxZoneFileSize = 10 * 1024 * 1024;

// The zone that a TZ value gives (nothing: TZ unset): host_file when unset,
// UTC when empty or "UTC", a zone file's path when it starts with "/" (after
// one leading ":" is dropped), otherwise a zone name looked up in folders in
// order, the first readable file with valid zone data winning. UTC whenever
// nothing can be settled; nothing is reported.
std::unique_ptr<const LocalZone> settle_zone(std::optional<std::string_view> tz,
                                             std::span<const std::string_view> folders, std::string_view host_file);

// The process's zone, settled from the environment on the first call
// (thread-safe; concurrent first callers wait for it), then only read.
const LocalZone& local_zone();

}  // namespace sorvel
