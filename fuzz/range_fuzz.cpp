// Fuzz target: Range parsing against a size taken from the input. Checks
// that every range taken lies inside the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "sorvel/fileserver/range.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  int64_t n = 0;
  std::memcpy(&n, data, sizeof n);
  if (n < 0) n = -(n + 1);
  std::string_view s(reinterpret_cast<const char*>(data + 8), size - 8);
  for (int64_t len : {n, n % 100, int64_t{0}}) {
    sorvel::fileserver::RangeParse r = sorvel::fileserver::parse_range(s, len);
    if (r.error != sorvel::fileserver::RangeError::none && !r.ranges.empty()) std::abort();
    for (const auto& b : r.ranges)
      if (b.start < 0 || b.length <= 0 || b.start >= len || b.length > len - b.start) std::abort();
    (void)sorvel::fileserver::ranges_exceed(r.ranges, len);
  }
  return 0;
}
