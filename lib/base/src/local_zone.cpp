// Temporary zone: the host's C library. Replaced by the zone-file reader.
#include "sorvel/base/local_zone.h"

#include <ctime>

namespace sorvel {
namespace {
class LibcZone final : public LocalZone {
 public:
  LibcZone() { tzset(); }
  int offset_at(int64_t unix_seconds) const override {
    time_t t = static_cast<time_t>(unix_seconds);
    struct tm tm;
    localtime_r(&t, &tm);
    return static_cast<int>(tm.tm_gmtoff);
  }
};
}  // namespace

const LocalZone& local_zone() {
  static const LibcZone zone;
  return zone;
}

}  // namespace sorvel
