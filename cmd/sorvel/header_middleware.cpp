#include "header_middleware.h"

#include <algorithm>
#include <utility>

namespace sorvel::site {

namespace {

// The six headers as the header set files them: each name in its canonical
// form and each value as it goes on the wire, both checked by the compiler,
// in name order, the order the header set keeps, so that they go into the
// set in one go (the set's result does not depend on the order of the calls).
template <size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> page_header_names(std::index_sequence<I...>) {
  return {http::canonical_name<kPageHeaders[I].first>.view()...};
}
constexpr auto kPageHeaderNames = page_header_names(std::make_index_sequence<kPageHeaders.size()>());
constexpr auto kNameOrder = [] {
  std::array<size_t, kPageHeaders.size()> order{};
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [](size_t a, size_t b) { return kPageHeaderNames[a] < kPageHeaderNames[b]; });
  return order;
}();
template <size_t... I>
consteval std::array<http::FixedField, sizeof...(I)> fixed_page_headers(std::index_sequence<I...>) {
  return {http::FixedField{&http::canonical_name<kPageHeaders[kNameOrder[I]].first>,
                           http::HeaderValue(kPageHeaders[kNameOrder[I]].second)}...};
}
constexpr http::FixedFields<kPageHeaders.size()> kFixedPageHeaders{
    fixed_page_headers(std::make_index_sequence<kPageHeaders.size()>())};
// Each value is set, none deleted: the header set takes them as they are.
static_assert(std::all_of(kFixedPageHeaders.view().begin(), kFixedPageHeaders.view().end(),
                          [](const http::FixedField& h) { return !h.value.view().empty(); }));

}  // namespace

router::HandlerFunc HeaderMiddleware() {
  return [](router::Context& c) {
    c.writer().header().set(kFixedPageHeaders);
    c.next();
  };
}

}  // namespace sorvel::site
