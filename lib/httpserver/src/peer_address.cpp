/*
 * Formats a socket address as host, colon and port into the object's own fixed buffer, choosing
 * the form by address family.
 */
#include "peer_address.h"

#include <arpa/inet.h>

#include "text_room.h"

namespace sorvel::http::detail {

namespace {

// "a.b.c.d" from the four bytes in network order; inet_ntop would print
// them through sprintf, once for every accepted connection.
void put_dotted(TextRoom& out, const unsigned char* b) {
  for (int i = 0; i < 4; ++i) {
    if (i > 0) out.put(".");
    out.put_number(b[i]);
  }
}

}  // namespace

AddressText::AddressText(const sockaddr_storage& address, MappedV4 mapped) {
  TextRoom out{text_};
  unsigned port = 0;
  if (address.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
    port = ntohs(a.sin6_port);
    if (mapped == MappedV4::dotted && IN6_IS_ADDR_V4MAPPED(&a.sin6_addr)) {
      put_dotted(out, &a.sin6_addr.s6_addr[12]);
    } else {
      char ip[INET6_ADDRSTRLEN] = "";
      inet_ntop(AF_INET6, &a.sin6_addr, ip, sizeof ip);
      out.put("[");
      out.put(ip);
      char zone[IF_NAMESIZE];
      // Without a scope, or when its index no longer names an interface, the address is written
      // without a zone.
      if (a.sin6_scope_id != 0 && if_indextoname(a.sin6_scope_id, zone)) {
        out.put("%");
        out.put(zone);
      }
      out.put("]");
    }
  } else if (address.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(address);
    port = ntohs(a.sin_port);
    put_dotted(out, reinterpret_cast<const unsigned char*>(&a.sin_addr));
  }
  out.put(":");
  out.put_number(port);
  // The capacity is far below 256, so the length fits in one byte.
  len_ = static_cast<uint8_t>(out.size());
}

}  // namespace sorvel::http::detail
