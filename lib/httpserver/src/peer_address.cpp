#include "peer_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace sorvel::http::detail {

namespace {

// Appends s at out[n] and gives the new length; what would pass cap is cut,
// which the capacity, made for the longest form, never needs.
size_t put(char* out, size_t n, size_t cap, std::string_view s) {
  size_t k = std::min(s.size(), cap - n);
  std::memcpy(out + n, s.data(), k);
  return n + k;
}

size_t put_number(char* out, size_t n, size_t cap, unsigned v) {
  auto [end, ec] = std::to_chars(out + n, out + cap, v);
  return ec == std::errc{} ? static_cast<size_t>(end - out) : n;
}

// "a.b.c.d" from the four bytes in network order; inet_ntop would print
// them through sprintf, once for every accepted connection.
size_t put_dotted(char* out, size_t n, size_t cap, const unsigned char* b) {
  for (int i = 0; i < 4; ++i) {
    if (i > 0) n = put(out, n, cap, ".");
    n = put_number(out, n, cap, b[i]);
  }
  return n;
}

}  // namespace

AddressText::AddressText(const sockaddr_storage& address, MappedV4 mapped) {
  size_t n = 0;
  unsigned port = 0;
  if (address.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
    port = ntohs(a.sin6_port);
    if (mapped == MappedV4::dotted && IN6_IS_ADDR_V4MAPPED(&a.sin6_addr)) {
      n = put_dotted(text_, n, kCapacity, &a.sin6_addr.s6_addr[12]);
    } else {
      char ip[INET6_ADDRSTRLEN] = "";
      inet_ntop(AF_INET6, &a.sin6_addr, ip, sizeof ip);
      n = put(text_, n, kCapacity, "[");
      n = put(text_, n, kCapacity, ip);
      char zone[IF_NAMESIZE];
      if (a.sin6_scope_id != 0 && if_indextoname(a.sin6_scope_id, zone)) {
        n = put(text_, n, kCapacity, "%");
        n = put(text_, n, kCapacity, zone);
      }
      n = put(text_, n, kCapacity, "]");
    }
  } else if (address.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(address);
    port = ntohs(a.sin_port);
    n = put_dotted(text_, n, kCapacity, reinterpret_cast<const unsigned char*>(&a.sin_addr));
  }
  n = put(text_, n, kCapacity, ":");
  n = put_number(text_, n, kCapacity, port);
  len_ = static_cast<uint8_t>(n);
}

}  // namespace sorvel::http::detail
