// Temporary: no capture yet.
#include "sorvel/base/stacktrace.h"

#include <cstdio>

namespace sorvel {

std::vector<StackFrame> current_exception_frames() { return {}; }

std::string format_frames_plain(const std::vector<StackFrame>& frames, size_t max_bytes) {
  std::string out;
  for (const auto& f : frames) {
    char buf[64];
    std::snprintf(buf, sizeof buf, ":%d (0x%llx)\n", f.line, static_cast<unsigned long long>(f.address));
    out += f.file + buf;
    if (out.size() >= max_bytes) {
      out.resize(max_bytes);
      break;
    }
  }
  return out;
}

}  // namespace sorvel
