// Status codes: the reason phrase that goes on the status line.
#pragma once

#include <string_view>

namespace sorvel::http {

// The reason phrase of a status code, or "" for a code without one.
std::string_view reason_phrase(int code);

// True when an answer with this status may carry a body (not 1xx, 204, 304).
constexpr bool body_allowed_for_status(int code) {
  return !((code >= 100 && code <= 199) || code == 204 || code == 304);
}

}  // namespace sorvel::http
