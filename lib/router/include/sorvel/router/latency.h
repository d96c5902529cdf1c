// The access line's latency text: a duration in h/m/s, ms, µs or ns with the
// exact decimal digits (trailing zeros dropped), cut to whole seconds above
// one minute.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sorvel::router {

using LatencyText = std::array<char, 32>;

// The duration's text ("52.125µs", "1.5ms", "2h3m4.9s", "0s"), written into buf.
std::string_view duration_text(int64_t nanos, LatencyText& buf);
// duration_text after the cut to whole seconds for more than one minute.
std::string_view latency_text(int64_t nanos, LatencyText& buf);

}  // namespace sorvel::router
