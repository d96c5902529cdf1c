// The trusted-proxy setting: CIDR ranges and single addresses, IPv4 and IPv6.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sorvel/base/error.h"

namespace sorvel::router {

// An IP address: IPv4 kept as IPv4-mapped IPv6.
struct IpAddr {
  std::array<uint8_t, 16> bytes{};
  bool v4 = false;
};

// Parses an IPv4 (four decimal fields, no leading zeros) or IPv6 address
// without zone; nothing otherwise.
std::optional<IpAddr> parse_ip(std::string_view text);

class TrustedProxies {
 public:
  // Replaces the setting; an entry that is neither a CIDR range nor an address is an error.
  Error set(const std::vector<std::string>& entries);
  bool contains(const IpAddr& ip) const;
  bool empty() const { return ranges_.empty(); }
  // True when a range holds 0.0.0.0 or ::.
  bool trusts_all() const;

 private:
  struct Range {
    IpAddr base;
    int bits;  // prefix length counted on the 128-bit form
  };
  std::vector<Range> ranges_;
};

}  // namespace sorvel::router
