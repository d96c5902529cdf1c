// Reading HTTP dates: the fixed form ("Sun, 06 Nov 1994 08:49:37 GMT"), the
// RFC 850 form ("Sunday, 06-Nov-94 08:49:37 GMT") and the asctime form
// ("Sun Nov  6 08:49:37 1994"), the first that fits. Writing is in clock.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sorvel {

// Seconds since the Unix epoch (a fraction of a second in the text is
// dropped, rounding towards the past), or nothing when no form fits.
std::optional<int64_t> parse_http_date(std::string_view text);

}  // namespace sorvel
