// Fuzz target: HTTP date parsing; a date that reads must read again the same
// after it is written in the fixed form.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sorvel/base/clock.h"
#include "sorvel/base/http_date.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view s(reinterpret_cast<const char*>(data), size);
  std::optional<int64_t> t = sorvel::parse_http_date(s);
  if (t && *t >= -62135596800 && *t <= 253402300799) {
    std::optional<int64_t> again = sorvel::parse_http_date(sorvel::http_date(*t));
    if (!again || *again != *t) std::abort();
  }
  return 0;
}
