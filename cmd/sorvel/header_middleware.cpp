#include "header_middleware.h"

#include <array>
#include <string_view>
#include <utility>

namespace sorvel::site {
namespace {
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kHeaders = {{
    {"Cache-Control", "no-cache, no-store, must-revalidate"},
    {"Pragma", "no-cache"},
    {"Expires", "0"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"X-XSS-Protection", "1; mode=block"},
}};
}  // namespace

router::HandlerFunc HeaderMiddleware() {
  return [](router::Context& c) {
    for (const auto& [name, value] : kHeaders) c.set_header(name, value);
    c.next();
  };
}

}  // namespace sorvel::site
