// The client address of a request: the connection's peer, or, when the peer
// is a trusted proxy, the address that the forwarding headers name.
#pragma once

#include <optional>
#include <string_view>

#include "sorvel/http/request.h"
#include "sorvel/router/ip_addr.h"
#include "sorvel/router/trusted_proxies.h"

namespace sorvel::router {

struct HostPort {
  std::string_view host;
  std::string_view port;
};
// Splits "host:port" or "[host]:port"; nothing when the form is wrong.
std::optional<HostPort> split_host_port(std::string_view hostport);

// Removes Unicode white space at both ends.
std::string_view trim_space(std::string_view s);

// The peer's IP address (the peer address trimmed and split, the host parsed);
// nothing when the peer host is not an IP address.
std::optional<IpAddr> peer_ip(const http::Request& req);

// The client address: empty when the peer is not an IP address; from
// "X-Forwarded-For", then "X-Real-IP" when the peer is trusted (the item as
// the header has it, trimmed); otherwise the peer in its standard text form.
// The result points into the request or into buf.
std::string_view client_address(const http::Request& req, const TrustedProxies& trusted, IpText& buf);

}  // namespace sorvel::router
