// The trusted-proxy setting: CIDR ranges and single addresses, IPv4 and IPv6,
// whose forwarding headers the router believes. Empty by default.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sorvel/base/error.h"
#include "sorvel/router/ip_addr.h"

namespace sorvel::router {

class TrustedProxies {
 public:
  // Replaces the setting. Each entry is a CIDR range ("10.0.0.0/8",
  // "2001:db8::/32") or a single address (a range of that one address); on an
  // entry that is neither, the setting stays unchanged and the error names it.
  Error set(const std::vector<std::string>& entries);
  bool contains(const IpAddr& ip) const;
  bool empty() const { return ranges_.empty(); }
  // True when a range holds 0.0.0.0 or ::.
  bool trusts_all() const;

 private:
  struct Range {
    std::array<uint8_t, 16> net{};   // network number, masked
    std::array<uint8_t, 16> mask{};  // the first mask_len bytes count
    size_t mask_len = 16;            // 4 for a range written in IPv4 form
  };
  std::vector<Range> ranges_;
};

}  // namespace sorvel::router
