#include "header_middleware.h"

#include <utility>

namespace sorvel::site {

namespace {

// The six headers as the header set files them: each name in its canonical
// form and each value as it goes on the wire, both checked by the compiler.
struct FixedHeader {
  const http::HeaderName* name;
  http::HeaderValue value;
};
template <size_t... I>
consteval std::array<FixedHeader, sizeof...(I)> fixed_page_headers(std::index_sequence<I...>) {
  return {FixedHeader{&http::canonical_name<kPageHeaders[I].first>, http::HeaderValue(kPageHeaders[I].second)}...};
}
constexpr auto kFixedPageHeaders = fixed_page_headers(std::make_index_sequence<kPageHeaders.size()>());

}  // namespace

router::HandlerFunc HeaderMiddleware() {
  return [](router::Context& c) {
    for (const FixedHeader& h : kFixedPageHeaders) c.set_header(*h.name, h.value);
    c.next();
  };
}

}  // namespace sorvel::site
