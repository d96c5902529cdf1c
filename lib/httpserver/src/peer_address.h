// Socket addresses as text: "1.2.3.4:5678" or "[::1]:5678", an IPv6 address
// with its zone ("[fe80::1%eth0]:5678") when it has one; kept in place, so
// that a connection can hold its peer's without allocating.
#pragma once

#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string_view>

namespace sorvel::http::detail {

// How an IPv4 address mapped into IPv6 reads: in dotted form (a peer on the
// dual-stack socket), or as the IPv6 address it is.
enum class MappedV4 : uint8_t { dotted, as_ipv6 };

class AddressText {
 public:
  AddressText() = default;
  AddressText(const sockaddr_storage& address, MappedV4 mapped);
  std::string_view view() const { return std::string_view(text_, len_); }

 private:
  // Brackets, the longest IPv6 text, "%", a zone and ":65535".
  static constexpr size_t kCapacity = 2 + INET6_ADDRSTRLEN + IF_NAMESIZE + 6;
  uint8_t len_ = 0;
  char text_[kCapacity];
};

}  // namespace sorvel::http::detail
