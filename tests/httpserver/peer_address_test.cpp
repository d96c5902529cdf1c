// Socket addresses as the access line, the failure report and the error
// texts show them: both families, an IPv4 peer on the dual-stack socket,
// and an IPv6 address with its zone.
#include "peer_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>

#include <cstring>
#include <string>

namespace {

using sorvel::http::detail::AddressText;
using sorvel::http::detail::MappedV4;

// The storage starts zeroed, and the port is stored in network byte order. ip has to be a numeric
// address, as inet_pton looks up no host names.
sockaddr_storage v4(const char* ip, uint16_t port) {
  sockaddr_storage ss{};
  auto& a = reinterpret_cast<sockaddr_in&>(ss);
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip, &a.sin_addr);
  return ss;
}

// scope is an interface index, kept in host byte order unlike the port; 0 means no zone.
sockaddr_storage v6(const char* ip, uint16_t port, uint32_t scope = 0) {
  sockaddr_storage ss{};
  auto& a = reinterpret_cast<sockaddr_in6&>(ss);
  a.sin6_family = AF_INET6;
  a.sin6_port = htons(port);
  a.sin6_scope_id = scope;
  inet_pton(AF_INET6, ip, &a.sin6_addr);
  return ss;
}

TEST(AddressText, Forms) {
  // The index of an interface is assigned by the system, so it is looked up; with 0 the zone row
  // would have no zone to show.
  const unsigned lo = if_nametoindex("lo");
  ASSERT_NE(lo, 0u);
  struct Case {
    const char* what;
    sockaddr_storage address;
    MappedV4 mapped;
    std::string text;
  } cases[] = {
      {"IPv4", v4("192.0.2.7", 80), MappedV4::dotted, "192.0.2.7:80"},
      {"IPv4 widest", v4("255.255.255.255", 65535), MappedV4::dotted, "255.255.255.255:65535"},
      {"IPv4 zeros", v4("0.0.0.0", 0), MappedV4::dotted, "0.0.0.0:0"},
      {"mapped IPv4 widest", v6("::ffff:255.255.255.255", 65535), MappedV4::dotted, "255.255.255.255:65535"},
      {"IPv6", v6("::1", 8080), MappedV4::dotted, "[::1]:8080"},
      {"wildcard", v6("::", 8080), MappedV4::as_ipv6, "[::]:8080"},
      {"mapped IPv4 peer", v6("::ffff:127.0.0.1", 5678), MappedV4::dotted, "127.0.0.1:5678"},
      {"mapped IPv4 kept", v6("::ffff:127.0.0.1", 5678), MappedV4::as_ipv6, "[::ffff:127.0.0.1]:5678"},
      {"zone", v6("fe80::1", 65535, lo), MappedV4::dotted, "[fe80::1%lo]:65535"},
      {"eight groups", v6("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 65535), MappedV4::dotted,
       "[ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff]:65535"},
  };
  // The widest rows, 21 characters for IPv4 and 47 for eight groups, check that the longest texts
  // come out whole. The temporary AddressText lives until the end of the comparison, so its view
  // stays valid.
  for (const Case& c : cases) EXPECT_EQ(AddressText(c.address, c.mapped).view(), c.text) << c.what;
}

}  // namespace
