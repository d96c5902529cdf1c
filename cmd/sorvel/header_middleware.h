// HeaderMiddleware: the six caching and browser-security response headers.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "sorvel/router/context.h"

namespace sorvel::site {

// The six header names and values.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kPageHeaders = {{
    {"Cache-Control", "no-cache, no-store, must-revalidate"},
    {"Pragma", "no-cache"},
    {"Expires", "0"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"X-XSS-Protection", "1; mode=block"},
}};

// The middleware that sets the six headers and passes control on.
router::HandlerFunc HeaderMiddleware();

}  // namespace sorvel::site
