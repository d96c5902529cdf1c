#include "sorvel/router/ip_addr.h"

#include <cstring>

namespace sorvel::router {

namespace {

constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

// Four decimal fields without leading zeros, each 0..255, into out[0..3].
bool parse_v4_fields(std::string_view s, uint8_t* out) {
  int val = 0, digits = 0, pos = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      // A second digit after a lone 0 is refused, so "01" is no field while "0" is.
      if (digits == 1 && val == 0) return false;
      val = val * 10 + (c - '0');
      ++digits;
      // Checked at each digit, so val stays small however long the input is.
      if (val > 255) return false;
    } else if (c == '.') {
      // Refuses an empty field: a dot at either end or two in a row.
      if (i == 0 || i == s.size() - 1 || s[i - 1] == '.') return false;
      if (pos == 3) return false;
      out[pos++] = static_cast<uint8_t>(val);
      val = 0;
      digits = 0;
    } else {
      return false;
    }
  }
  // Catches too few fields, and also empty input, which never enters the loop.
  if (pos < 3) return false;
  out[3] = static_cast<uint8_t>(val);
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<IpAddr> parse_v6(std::string_view s) {
  IpAddr ip;
  auto& b = ip.bytes;
  // Byte index at which "::" stood, or -1 while none was seen; a second one is an error.
  int ellipsis = -1;
  if (s.size() >= 2 && s[0] == ':' && s[1] == ':') {
    ellipsis = 0;
    s.remove_prefix(2);
    if (s.empty()) return ip;
  }
  int i = 0;
  while (i < 16) {
    size_t off = 0;
    uint32_t acc = 0;
    for (; off < s.size(); ++off) {
      int h = hex_value(s[off]);
      if (h < 0) break;
      if (off > 3) return std::nullopt;  // more than four digits
      acc = (acc << 4) | static_cast<uint32_t>(h);
    }
    if (off == 0) return std::nullopt;
    // The digits just scanned as hex belong to the first decimal field. s has not been advanced
    // yet, so parse_v4_fields() reads them again from the start.
    if (off < s.size() && s[off] == '.') {
      // A trailing IPv4 part stands for the last two groups.
      if (ellipsis < 0 && i != 12) return std::nullopt;
      if (i + 4 > 16) return std::nullopt;
      if (!parse_v4_fields(s, &b[static_cast<size_t>(i)])) return std::nullopt;
      s = {};
      i += 4;
      break;
    }
    b[static_cast<size_t>(i)] = static_cast<uint8_t>(acc >> 8);
    b[static_cast<size_t>(i) + 1] = static_cast<uint8_t>(acc);
    i += 2;
    s.remove_prefix(off);
    if (s.empty()) break;
    // After a group there must be a colon with something behind it, so "1:" fails.
    if (s[0] != ':' || s.size() == 1) return std::nullopt;
    s.remove_prefix(1);
    if (s[0] == ':') {
      if (ellipsis >= 0) return std::nullopt;
      ellipsis = i;
      s.remove_prefix(1);
      if (s.empty()) break;
    }
  }
  if (!s.empty()) return std::nullopt;
  if (i < 16) {
    if (ellipsis < 0) return std::nullopt;
    int n = 16 - i;
    // Moves the groups after "::" to the end and clears the gap. For "2001:db8::1", i is 6 and
    // ellipsis 4, so n is 10: bytes 4 and 5 move to 14 and 15, and 4 to 13 become zero. Copying
    // from the back keeps overlapping bytes intact.
    for (int j = i - 1; j >= ellipsis; --j) b[static_cast<size_t>(j + n)] = b[static_cast<size_t>(j)];
    for (int j = ellipsis; j < ellipsis + n; ++j) b[static_cast<size_t>(j)] = 0;
  } else if (ellipsis >= 0) {
    return std::nullopt;  // "::" must stand for at least one group
  }
  return ip;
}

}  // namespace

bool IpAddr::is_v4_mapped() const { return std::memcmp(bytes.data(), kMappedPrefix, 12) == 0; }

std::optional<IpAddr> parse_ip(std::string_view text) {
  for (char c : text) {
    if (c == '.') {
      IpAddr ip;
      std::memcpy(ip.bytes.data(), kMappedPrefix, 12);
      if (!parse_v4_fields(text, &ip.bytes[12])) return std::nullopt;
      ip.v4 = true;
      return ip;
    }
    if (c == ':') {
      // A zone ("%eth0") makes the text no plain address.
      if (text.find('%') != std::string_view::npos) return std::nullopt;
      return parse_v6(text);
    }
    if (c == '%') return std::nullopt;
  }
  return std::nullopt;
}

// The view points into buf, which must outlive it. The longest result is 39 characters: eight
// groups of four digits and seven colons.
std::string_view format_ip(const IpAddr& ip, IpText& buf) {
  static constexpr char kHex[] = "0123456789abcdef";
  size_t n = 0;
  auto put = [&](char c) { buf[n++] = c; };
  auto put_dec = [&](unsigned v) {
    if (v >= 100) put(static_cast<char>('0' + v / 100));
    if (v >= 10) put(static_cast<char>('0' + v / 10 % 10));
    put(static_cast<char>('0' + v % 10));
  };
  const auto& b = ip.bytes;
  if (ip.is_v4_mapped()) {
    for (int i = 12; i < 16; ++i) {
      if (i > 12) put('.');
      put_dec(b[static_cast<size_t>(i)]);
    }
    return {buf.data(), n};
  }
  auto group = [&](int g) { return static_cast<unsigned>(b[static_cast<size_t>(2 * g)] << 8 | b[2 * g + 1]); };
  int zero_start = -1, zero_len = 0;
  for (int g = 0; g < 8; ++g) {
    int j = g;
    while (j < 8 && group(j) == 0) ++j;
    // A single zero group is not shortened, and of equal runs the first wins: 2001:db8:0:0:1:0:0:1
    // prints as "2001:db8::1:0:0:1".
    if (j - g >= 2 && j - g > zero_len) {
      zero_start = g;
      zero_len = j - g;
    }
  }
  for (int g = 0; g < 8; ++g) {
    if (g == zero_start) {
      put(':');
      put(':');
      // One less than the run, because the loop's own ++g adds the last step.
      g += zero_len - 1;
      continue;
    }
    // The group right after "::" needs no colon of its own.
    if (g > 0 && g != zero_start + zero_len) put(':');
    unsigned v = group(g);
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      unsigned d = (v >> shift) & 0xF;
      // Skips leading zeros but keeps the last digit, so a zero group prints "0".
      if (d != 0 || started || shift == 0) {
        put(kHex[d]);
        started = true;
      }
    }
  }
  return {buf.data(), n};
}

}  // namespace sorvel::router
