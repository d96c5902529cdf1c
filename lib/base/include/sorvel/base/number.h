// Whole numbers read from text.
#pragma once

#include <cstdint>
#include <string_view>

namespace sorvel {

// A decimal integer with an optional sign that fits in 64 bits, all of s.
bool parse_int64(std::string_view s, int64_t& out);

}  // namespace sorvel
