// Fuzz target: content sniffing; the answer depends on the first 512 bytes only.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sorvel/base/sniff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view s(reinterpret_cast<const char*>(data), size);
  std::string_view type = sorvel::sniff_content_type(s);
  if (type.empty()) std::abort();
  if (size > sorvel::kSniffLen && sorvel::sniff_content_type(s.substr(0, sorvel::kSniffLen)) != type) std::abort();
  return 0;
}
