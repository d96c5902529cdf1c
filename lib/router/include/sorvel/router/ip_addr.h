// IP addresses as the client-address rule and the trusted-proxy setting read
// them: the strict text forms (IPv4 without leading zeros, IPv6 with an
// optional trailing IPv4 part, no zone) and the standard text form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sorvel::router {

// An IP address: IPv4 kept as IPv4-mapped IPv6.
struct IpAddr {
  std::array<uint8_t, 16> bytes{};
  bool v4 = false;  // written in IPv4 form

  // True for an IPv4 address and for an IPv4-mapped IPv6 address.
  bool is_v4_mapped() const;
};

// Parses an IPv4 (four decimal fields, no leading zeros) or IPv6 address
// without zone; nothing otherwise.
std::optional<IpAddr> parse_ip(std::string_view text);

// Room for the longest standard text form (IPv6 with eight full groups).
using IpText = std::array<char, 40>;
// Dotted decimal for IPv4 and IPv4-mapped addresses, otherwise the RFC 5952
// form (lower-case groups without leading zeros, the first longest run of two
// or more zero groups as "::"). Writes into buf; returns the text.
std::string_view format_ip(const IpAddr& ip, IpText& buf);

}  // namespace sorvel::router
