/*
 * Turns "host:port" text into a bound, listening, non-blocking TCP socket. The text is split and
 * checked first, then the socket is created for the host's address family, given its options,
 * bound and put to listening, and finally asked which address it really got. The result is filled
 * in only on success, when the caller takes over the descriptor; a failure after the socket exists
 * closes it before the error is returned.
 */
#include "listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

#include "peer_address.h"

namespace sorvel::http::detail {

namespace {

constexpr int kKeepAliveSeconds = 15;
constexpr int kKeepAliveProbes = 9;

struct Parsed {
  std::string host;
  uint16_t port = 0;
  bool ok = false;
};

Parsed split_address(std::string_view address) {
  Parsed p;
  // The last colon separates the port, so the colons inside "[::1]:8080" stay with the host; text
  // without a colon is refused.
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return p;
  std::string_view host = address.substr(0, colon), port = address.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  unsigned v = 0;
  auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), v);
  // from_chars stops at the first character that is not a digit, so the ptr test refuses "80a".
  // 65535 passes and 65536 does not; 0 passes too and lets the kernel pick a port.
  if (port.empty() || ec != std::errc() || ptr != port.data() + port.size() || v > 65535) return p;
  p.host.assign(host);
  p.port = static_cast<uint16_t>(v);
  p.ok = true;
  return p;
}

}  // namespace

int listen_backlog() {
  std::ifstream f("/proc/sys/net/core/somaxconn");
  long n = 0;
  if (!(f >> n) || n <= 0) return 128;
  return n > 65535 ? 65535 : static_cast<int>(n);
}

Error open_listener(std::string_view address, Listening& out) {
  auto fail = [&](std::string_view call, int err) {
    return Error::net("listen", "tcp", address, Error::syscall(call, err));
  };
  Parsed p = split_address(address);
  if (!p.ok) return Error::net("listen", "tcp", address, Error("missing or invalid port in address"));

  sockaddr_storage ss{};
  socklen_t len = 0;
  int family = AF_INET6;
  in_addr v4{};
  if (!p.host.empty() && inet_pton(AF_INET, p.host.c_str(), &v4) == 1) {
    family = AF_INET;
  } else if (!p.host.empty()) {
    in6_addr v6{};
    if (inet_pton(AF_INET6, p.host.c_str(), &v6) != 1)
      return Error::net("listen", "tcp", address, Error("no such host"));
  }
  int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // Only the wildcard can fall back to IPv4: a numeric IPv6 host has no IPv4 address to bind
  // instead.
  if (fd < 0 && family == AF_INET6 && p.host.empty() && (errno == EAFNOSUPPORT || errno == EPROTONOSUPPORT)) {
    family = AF_INET;  // a host without IPv6
    fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  }
  if (fd < 0) return fail("socket", errno);
  auto fail_closing = [&](std::string_view call) {
    // Saved first, because close may overwrite errno and the error would then name the wrong
    // cause.
    int err = errno;
    ::close(fd);
    return fail(call, err);
  };
  int one = 1, zero = 0;
  // Must precede bind. With the option off, the IPv6 wildcard socket takes IPv4 clients as well; a
  // numeric IPv6 host keeps the system's default.
  if (family == AF_INET6 && p.host.empty() && ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero) != 0)
    return fail_closing("setsockopt");
  // Lets a restarted server bind its port while connections of the previous run are still in
  // TIME_WAIT.
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) return fail_closing("setsockopt");
  // Accepted sockets inherit these: no delay, keep-alive probes after 15 s,
  // every 15 s, dropped after 9 unanswered.
  int idle = kKeepAliveSeconds, probes = kKeepAliveProbes;
  if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one) != 0 ||
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &idle, sizeof idle) != 0 ||
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) != 0)
    return fail_closing("setsockopt");

  if (family == AF_INET6) {
    auto& a = reinterpret_cast<sockaddr_in6&>(ss);
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(p.port);
    a.sin6_addr = in6addr_any;
    if (!p.host.empty()) inet_pton(AF_INET6, p.host.c_str(), &a.sin6_addr);
    len = sizeof a;
  } else {
    auto& a = reinterpret_cast<sockaddr_in&>(ss);
    a.sin_family = AF_INET;
    a.sin_port = htons(p.port);
    // Both branches are in network byte order: inet_pton already wrote v4 that way, while
    // INADDR_ANY needs htonl.
    a.sin_addr = p.host.empty() ? in_addr{htonl(INADDR_ANY)} : v4;
    len = sizeof a;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) return fail_closing("bind");
  if (::listen(fd, listen_backlog()) != 0) return fail_closing("listen");

  sockaddr_storage bound{};
  socklen_t blen = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &blen);
  // Read back from the socket rather than from the request, so port 0 turns into the port the
  // kernel chose.
  out.port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                               : reinterpret_cast<sockaddr_in&>(bound).sin_port);
  out.local = AddressText(bound, MappedV4::as_ipv6).view();
  out.fd = fd;
  return {};
}

}  // namespace sorvel::http::detail
