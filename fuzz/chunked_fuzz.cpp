// The chunked-body decoder on arbitrary bytes, fed in pieces of varying size.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sorvel/http/chunked.h"

using namespace sorvel::http;

namespace {

// Decodes with input arriving `step` bytes at a time; data limited per call.
std::string decode(std::string_view input, size_t step, uint64_t max_data, ChunkStatus& status) {
  ChunkedDecoder d;
  std::string out;
  size_t avail = std::min(step, input.size()), pos = 0;
  for (;;) {
    ChunkStep s = d.step(input.substr(pos, avail - pos), max_data);
    if (s.consumed > avail - pos || s.data.size() > s.consumed) std::abort();
    pos += s.consumed;
    out.append(s.data);
    if (s.status != ChunkStatus::more) {
      status = s.status;
      return out;
    }
    if (s.consumed == 0) {
      if (avail == input.size()) break;
      avail = std::min(input.size(), avail + step);
    }
  }
  status = ChunkStatus::more;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
  ChunkStatus a, b;
  std::string whole = decode(input, input.size() + 1, UINT64_MAX, a);
  std::string parts = decode(input, 1 + data[0] % 64, 1 + data[1], b);
  if (a != b || whole != parts) std::abort();
  return 0;
}
