#include "sorvel/router/client_ip.h"

#include <algorithm>
#include <array>

#include "sorvel/base/quote.h"

namespace sorvel::router {

namespace {

// Looked up by the canonical names the head parser files fields under: a
// field sent as "X-Real-IP" is filed as "X-Real-Ip".
constexpr std::array<std::string_view, 2> kForwardingHeaders = {"X-Forwarded-For", "X-Real-Ip"};

bool is_space(int32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

// Width of the white-space character ending s, 0 when s does not end in one.
size_t trailing_space(std::string_view s) {
  // Steps back over at most two continuation bytes to the lead byte, as the white space in
  // is_space() takes up to three bytes in UTF-8. U+3000 (E3 80 80) is found at w = 3.
  for (size_t w = 1; w <= 3 && w <= s.size(); ++w) {
    unsigned char b = static_cast<unsigned char>(s[s.size() - w]);
    if (w == 1 && b < 0x80) return is_space(b) ? 1 : 0;
    if ((b & 0xC0) == 0x80) continue;
    size_t width = 0;
    int32_t r = decode_utf8(s.substr(s.size() - w), width);
    return width == w && is_space(r) ? w : 0;
  }
  return 0;
}

// One forwarding header: the client item walking from the last, or nothing.
std::optional<std::string_view> from_header(std::string_view value, const TrustedProxies& trusted) {
  if (value.empty()) return std::nullopt;
  size_t end = value.size();
  while (true) {
    size_t comma = value.rfind(',', end == 0 ? std::string_view::npos : end - 1);
    // Reached when the value starts with a comma: the empty item before it then fails to parse,
    // and the header gives nothing.
    if (end == 0) comma = std::string_view::npos;
    size_t start = comma == std::string_view::npos ? 0 : comma + 1;
    std::string_view item = trim_space(value.substr(start, end - start));
    std::optional<IpAddr> ip = parse_ip(item);
    // One unreadable item rejects the whole header, even if items further left would parse.
    if (!ip) return std::nullopt;
    bool first = comma == std::string_view::npos;
    if (first || !trusted.contains(*ip)) return item;
    end = comma;
  }
}

// The last peer host read on this thread, with its address and standard
// text: the requests of one client differ only in their ports, so most of
// them find their host here and it is neither parsed nor formatted again.
struct PeerHost {
  std::array<char, 64> host{};
  size_t host_len = 0;
  bool known = false;
  bool plain = false;  // no ":", "[" or "]" in the host
  std::optional<IpAddr> ip;
  IpText text{};
  size_t text_len = 0;

  std::string_view host_text() const { return {host.data(), host_len}; }

  const PeerHost& read(std::string_view h) {
    if (known && h == host_text()) return *this;
    ip = parse_ip(h);
    text_len = ip ? format_ip(*ip, text).size() : 0;
    known = h.size() <= host.size();
    host_len = known ? h.copy(host.data(), host.size()) : 0;
    plain = h.find_first_of(":[]") == std::string_view::npos;
    return *this;
  }

  // True when addr is this plain host, ":" and a port of digits: then
  // trimming and splitting addr would give this host, so neither is needed.
  bool is_host_of(std::string_view addr) const {
    if (!known || !plain || addr.size() <= host_len + 1 || addr[host_len] != ':' || !addr.starts_with(host_text()))
      return false;
    for (char c : addr.substr(host_len + 1))
      if (c < '0' || c > '9') return false;
    return true;
  }
};

// The peer host's entry, or nullptr when the peer address does not split.
const PeerHost* peer_host(const http::Request& req) {
  thread_local PeerHost last;
  if (last.is_host_of(req.peer_addr)) return &last;
  std::optional<HostPort> hp = split_host_port(trim_space(req.peer_addr));
  if (!hp) return nullptr;
  return &last.read(hp->host);
}

}  // namespace

std::string_view trim_space(std::string_view s) {
  while (!s.empty()) {
    size_t width = 1;
    int32_t r = decode_utf8(s, width);
    if (!is_space(r)) break;
    s.remove_prefix(width);
  }
  while (size_t w = trailing_space(s)) s.remove_suffix(w);
  return s;
}

// "[::1]:80" gives "::1" and "80". An IPv6 host without brackets is refused, since its last colon
// could not be told from the port's. The port is not checked and may be empty.
std::optional<HostPort> split_host_port(std::string_view hp) {
  size_t i = hp.rfind(':');
  if (i == std::string_view::npos) return std::nullopt;
  size_t j = 0, k = 0;
  std::string_view host;
  if (!hp.empty() && hp[0] == '[') {
    size_t end = hp.find(']');
    if (end == std::string_view::npos) return std::nullopt;
    if (end + 1 != i) return std::nullopt;  // ']' must stand right before the last ':'
    host = hp.substr(1, end - 1);
    j = 1;
    k = end + 1;
  } else {
    host = hp.substr(0, i);
    if (host.find(':') != std::string_view::npos) return std::nullopt;
  }
  if (hp.find('[', j) != std::string_view::npos) return std::nullopt;
  if (hp.find(']', k) != std::string_view::npos) return std::nullopt;
  return HostPort{host, hp.substr(i + 1)};
}

std::optional<IpAddr> peer_ip(const http::Request& req) {
  const PeerHost* peer = peer_host(req);
  return peer ? peer->ip : std::nullopt;
}

std::string_view client_address(const http::Request& req, const TrustedProxies& trusted, IpText& buf) {
  const PeerHost* peer = peer_host(req);
  if (peer == nullptr || !peer->ip) return {};
  if (!trusted.empty() && trusted.contains(*peer->ip)) {
    for (std::string_view name : kForwardingHeaders) {
      const std::string_view* value = req.header.get(name);
      if (value == nullptr) continue;
      if (std::optional<std::string_view> ip = from_header(*value, trusted)) return *ip;
    }
  }
  std::copy_n(peer->text.begin(), peer->text_len, buf.begin());
  return {buf.data(), peer->text_len};
}

}  // namespace sorvel::router
