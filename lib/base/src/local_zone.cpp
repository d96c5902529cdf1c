/*
 * Chooses the process's time zone from the TZ variable or the host's zone file, reads the zone
 * data and keeps the result for the whole run. Files that cannot be read or parsed count as
 * absent, and UTC is the last resort, so callers get a usable zone in each case.
 */
#include "sorvel/base/local_zone.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "sorvel/base/zone_file.h"

namespace sorvel {
namespace {

class UtcZone final : public LocalZone {
 public:
  int offset_at(int64_t) const override { return 0; }
};

// Owns a file descriptor for the length of one read.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The whole file, or nothing when it cannot be read or exceeds the limit.
std::optional<std::string> read_zone_file(const std::string& path) {
  FileHandle f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (f.get() < 0) return std::nullopt;
  std::string data;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(f.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return data;
    data.append(buf, static_cast<size_t>(n));
    // Checked after each piece, so an oversized file is given up at most one buffer past the
    // limit.
    if (data.size() > kMaxZoneFileSize) return std::nullopt;
  }
}

std::unique_ptr<const LocalZone> load_zone(const std::string& path) {
  std::optional<std::string> data = read_zone_file(path);
  if (!data) return nullptr;
  return ZoneFileRules::parse(*data);
}

}  // namespace

// No tz means the host file. An absolute path is loaded as it stands, another name from the first
// folder that has valid data for it, and an empty name or "UTC" loads nothing. One leading colon
// is dropped first.
std::unique_ptr<const LocalZone> settle_zone(std::optional<std::string_view> tz,
                                             std::span<const std::string_view> folders, std::string_view host_file) {
  std::unique_ptr<const LocalZone> zone;
  if (!tz) {
    zone = load_zone(std::string(host_file));
  } else {
    std::string_view name = *tz;
    if (!name.empty() && name[0] == ':') name.remove_prefix(1);
    if (!name.empty() && name[0] == '/') {
      zone = load_zone(std::string(name));
    } else if (!name.empty() && name != "UTC") {
      for (std::string_view folder : folders) {
        zone = load_zone(std::string(folder) + "/" + std::string(name));
        if (zone) break;
      }
    }
  }
  // Keeps the result from being null, which local_zone relies on when it dereferences it.
  if (!zone) zone = std::make_unique<UtcZone>();
  return zone;
}

const LocalZone& local_zone() {
  // Set up once, on the first call, even when threads race to it; later changes to TZ have no
  // effect.
  static const std::unique_ptr<const LocalZone> zone = [] {
    const char* tz = std::getenv("TZ");
    return settle_zone(tz ? std::optional<std::string_view>(tz) : std::nullopt, kZoneFolders, kHostZoneFile);
  }();
  return *zone;
}

}  // namespace sorvel
