// Reading HTTP dates: the fixed form ("Sun, 06 Nov 1994 08:49:37 GMT"), the
// RFC 850 form ("Sunday, 06-Nov-94 08:49:37 GMT") and the asctime form
// ("Sun Nov  6 08:49:37 1994"), the first that fits. Writing is in clock.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sorvel {

// Seconds since the Unix epoch (a fraction of a second in the text is
// dropped, rounding towards the past), or nothing when no form fits. The
// two-digit year of the RFC 850 form is read against now (seconds since the
// epoch): a date that would lie more than 50 years after now is taken from
// the latest year so far with the same last two digits (RFC 9110, section
// 5.6.7).
std::optional<int64_t> parse_http_date(std::string_view text, int64_t now);
// The same, read against the system clock's current time.
std::optional<int64_t> parse_http_date(std::string_view text);

}  // namespace sorvel
