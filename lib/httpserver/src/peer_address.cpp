#include "peer_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sorvel::http::detail {

AddressText::AddressText(const sockaddr_storage& address, MappedV4 mapped) {
  char ip[INET6_ADDRSTRLEN + IF_NAMESIZE + 2] = "";
  unsigned port = 0;
  bool v6 = false;
  if (address.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
    port = ntohs(a.sin6_port);
    if (mapped == MappedV4::dotted && IN6_IS_ADDR_V4MAPPED(&a.sin6_addr)) {
      inet_ntop(AF_INET, &a.sin6_addr.s6_addr[12], ip, sizeof ip);
    } else {
      v6 = true;
      inet_ntop(AF_INET6, &a.sin6_addr, ip, sizeof ip);
      char zone[IF_NAMESIZE];
      if (a.sin6_scope_id != 0 && if_indextoname(a.sin6_scope_id, zone)) {
        std::strncat(ip, "%", sizeof ip - std::strlen(ip) - 1);
        std::strncat(ip, zone, sizeof ip - std::strlen(ip) - 1);
      }
    }
  } else if (address.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(address);
    port = ntohs(a.sin_port);
    inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
  }
  int n = v6 ? std::snprintf(text_, sizeof text_, "[%s]:%u", ip, port)
             : std::snprintf(text_, sizeof text_, "%s:%u", ip, port);
  len_ = static_cast<uint8_t>(n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof text_ - 1));
}

}  // namespace sorvel::http::detail
