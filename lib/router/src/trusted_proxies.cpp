#include "sorvel/router/trusted_proxies.h"

#include <cstring>
#include <optional>

namespace sorvel::router {

namespace {

// Decimal prefix length; leading zeros allowed, nothing else.
std::optional<int> parse_bits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
    if (n > 1000) return std::nullopt;
  }
  return n;
}

}  // namespace

Error TrustedProxies::set(const std::vector<std::string>& entries) {
  std::vector<Range> ranges;
  ranges.reserve(entries.size());
  for (const std::string& entry : entries) {
    std::string text = entry;
    // A single address stands for the range of that one address.
    if (text.find('/') == std::string::npos) text += text.find(':') != std::string::npos ? "/128" : "/32";
    size_t slash = text.find('/');
    std::string_view addr = std::string_view(text).substr(0, slash);
    std::optional<IpAddr> ip = parse_ip(addr);
    bool v4_text = ip && ip->v4;
    std::optional<int> bits = parse_bits(std::string_view(text).substr(slash + 1));
    int max_bits = v4_text ? 32 : 128;
    if (!ip || !bits || *bits > max_bits) return Error("invalid CIDR address: " + text);

    Range r;
    r.mask_len = v4_text ? 4 : 16;
    for (int i = 0; i < *bits; ++i) r.mask[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(0x80 >> (i % 8));
    // The network number is kept in the 16-byte form; a range written in
    // IPv4 form masks only its last four bytes.
    r.net = ip->bytes;
    size_t first = v4_text ? 12 : 0;
    for (size_t i = 0; i < r.mask_len; ++i) r.net[first + i] &= r.mask[i];
    ranges.push_back(r);
  }
  ranges_ = std::move(ranges);
  return {};
}

bool TrustedProxies::contains(const IpAddr& ip) const {
  static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  // IPv4 and IPv4-mapped addresses compare as four bytes, everything else as
  // sixteen; a range compares in the form of its network number, so an
  // IPv4-mapped IPv6 range applies its last 32 mask bits to IPv4 addresses.
  bool ip4 = ip.is_v4_mapped();
  const uint8_t* a = ip.bytes.data() + (ip4 ? 12 : 0);
  size_t alen = ip4 ? 4 : 16;
  for (const Range& r : ranges_) {
    bool net4 = std::memcmp(r.net.data(), kMapped, 12) == 0;
    const uint8_t* n = r.net.data() + (net4 ? 12 : 0);
    size_t nlen = net4 ? 4 : 16;
    const uint8_t* m = r.mask.data();
    if (r.mask_len == 16 && nlen == 4) m += 12;
    if (alen != nlen) continue;
    bool match = true;
    for (size_t i = 0; i < alen && match; ++i) match = (n[i] & m[i]) == (a[i] & m[i]);
    if (match) return true;
  }
  return false;
}

bool TrustedProxies::trusts_all() const {
  IpAddr any4 = *parse_ip("0.0.0.0");
  IpAddr any6 = *parse_ip("::");
  return contains(any4) || contains(any6);
}

}  // namespace sorvel::router
