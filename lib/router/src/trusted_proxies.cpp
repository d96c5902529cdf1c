// Temporary: replaced by the trusted-proxy setting.
#include "sorvel/router/trusted_proxies.h"

namespace sorvel::router {
std::optional<IpAddr> parse_ip(std::string_view) { return std::nullopt; }
Error TrustedProxies::set(const std::vector<std::string>&) { return {}; }
bool TrustedProxies::contains(const IpAddr&) const { return false; }
bool TrustedProxies::trusts_all() const { return false; }
}  // namespace sorvel::router
