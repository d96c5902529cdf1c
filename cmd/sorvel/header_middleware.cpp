#include "header_middleware.h"

#include <utility>

namespace sorvel::site {

namespace {

// The six names as the header set files them (their canonical form), made
// by the compiler from the table.
template <size_t... I>
consteval std::array<const http::HeaderName*, sizeof...(I)> page_header_names(std::index_sequence<I...>) {
  return {&http::canonical_name<kPageHeaders[I].first>...};
}
constexpr auto kPageHeaderNames = page_header_names(std::make_index_sequence<kPageHeaders.size()>());

}  // namespace

router::HandlerFunc HeaderMiddleware() {
  return [](router::Context& c) {
    for (size_t i = 0; i < kPageHeaders.size(); ++i) c.set_header(*kPageHeaderNames[i], kPageHeaders[i].second);
    c.next();
  };
}

}  // namespace sorvel::site
