#include "sorvel/http/target.h"

#include <array>

#include "sorvel/base/ascii.h"
#include "sorvel/base/hex.h"
#include "sorvel/base/path_escape.h"

namespace sorvel::http {

namespace {

struct Classes {
  std::array<bool, 256> host_plain{};  // may appear literally in a host
  std::array<bool, 256> userinfo{};
  constexpr Classes() {
    for (int c = 0; c < 256; ++c) {
      bool an = is_ascii_letter(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c));
      host_plain[c] = userinfo[c] = an;
    }
    for (unsigned char c : std::string_view("-_.~!$&'()*+,;=:[]<>\"")) host_plain[c] = true;
    for (unsigned char c : std::string_view("-._:~!$&'()*+,;=%@")) userinfo[c] = true;
  }
};
constexpr Classes kClasses{};

// A space is not refused here; only bytes below 0x20 and DEL are.
bool has_ctl(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// Percent-decodes a path. The result is s itself when it holds no escape.
bool unescape_path(std::string_view s, std::string& buf, std::string_view& out) {
  size_t pct = s.find('%');
  if (pct == std::string_view::npos) {
    out = s;
    return true;
  }
  buf.clear();
  buf.append(s.substr(0, pct));
  for (size_t i = pct; i < s.size(); ++i) {
    if (s[i] != '%') {
      buf.push_back(s[i]);
      continue;
    }
    if (i + 2 >= s.size() || hex_value(s[i + 1]) < 0 || hex_value(s[i + 2]) < 0) return false;
    buf.push_back(static_cast<char>(hex_value(s[i + 1]) << 4 | hex_value(s[i + 2])));
    i += 2;
  }
  out = buf;
  return true;
}

// Decodes a host (or the zone of a bracketed address when zone is true),
// appending to buf; refuses bytes that have no place in a host.
bool unescape_host(std::string_view s, bool zone, std::string& buf) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '%') {
      if (i + 2 >= s.size() || hex_value(s[i + 1]) < 0 || hex_value(s[i + 2]) < 0) return false;
      unsigned char v = static_cast<unsigned char>(hex_value(s[i + 1]) << 4 | hex_value(s[i + 2]));
      bool pct25 = s.substr(i, 3) == "%25";
      if (!zone && hex_value(s[i + 1]) < 8 && !pct25) return false;
      if (zone && !pct25 && v != ' ' && v < 0x80 && !kClasses.host_plain[v]) return false;
      buf.push_back(static_cast<char>(v));
      i += 2;
      continue;
    }
    if (c < 0x80 && !kClasses.host_plain[c]) return false;
    buf.push_back(static_cast<char>(c));
  }
  return true;
}

bool valid_optional_port(std::string_view p) {
  if (p.empty()) return true;
  if (p[0] != ':') return false;
  for (char c : p.substr(1))
    if (!is_ascii_digit(c)) return false;
  return true;
}

bool parse_host(std::string_view host, std::string& buf) {
  buf.clear();
  if (!host.empty() && host[0] == '[') {
    size_t close = host.rfind(']');
    if (close == std::string_view::npos) return false;
    if (!valid_optional_port(host.substr(close + 1))) return false;
    // "[fe80::1%25eth0]:80" is decoded in three pieces, "[fe80::1", "%25eth0" and "]:80", because
    // only the middle one follows the zone rules. The pieces append to buf, giving
    // "[fe80::1%eth0]:80".
    size_t zone = host.substr(0, close).find("%25");
    if (zone != std::string_view::npos) {
      return unescape_host(host.substr(0, zone), false, buf) &&
             unescape_host(host.substr(zone, close - zone), true, buf) && unescape_host(host.substr(close), false, buf);
    }
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    if (!valid_optional_port(host.substr(colon))) return false;
  }
  return unescape_host(host, false, buf);
}

bool valid_userinfo(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!kClasses.userinfo[c]) return false;
    if (c == '%' && (i + 2 >= s.size() || hex_value(s[i + 1]) < 0 || hex_value(s[i + 2]) < 0)) return false;
  }
  return true;
}

bool parse_authority(std::string_view authority, std::string& buf, std::string_view& host) {
  // The last "@" separates the host, as userinfo may hold "@" itself: "a@b@h" has the host "h".
  // The userinfo is checked but not handed on.
  size_t at = authority.rfind('@');
  std::string_view h = at == std::string_view::npos ? authority : authority.substr(at + 1);
  if (!parse_host(h, buf)) return false;
  if (at != std::string_view::npos && !valid_userinfo(authority.substr(0, at))) return false;
  host = buf;
  return true;
}

// The scheme's length (its ":" follows), 0 when there is none; -1 for a ":" at the start.
int scheme_length(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (is_ascii_letter(c)) continue;
    if (is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
      if (i == 0) return 0;
      continue;
    }
    if (c == ':') return i == 0 ? -1 : static_cast<int>(i);
    return 0;
  }
  return 0;
}

}  // namespace

bool is_standard_path_encoding(std::string_view raw) {
  for (size_t i = 0; i < raw.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c != '%') {
      if (!is_path_plain(c)) return false;
      continue;
    }
    if (i + 2 >= raw.size()) return false;
    int hi = hex_value(raw[i + 1]), lo = hex_value(raw[i + 2]);
    if (hi < 0 || lo < 0) return false;
    unsigned char v = static_cast<unsigned char>(hi << 4 | lo);
    if (is_path_plain(v)) return false;  // would be written plainly
    if (raw[i + 1] != kUpperHexDigits[hi] || raw[i + 2] != kUpperHexDigits[lo]) return false;
    i += 2;
  }
  return true;
}

bool parse_target(std::string_view target, bool authority_form, TargetScratch& scratch, TargetParts& out) {
  out = TargetParts{};
  if (has_ctl(target) || target.empty()) return false;
  if (target == "*" && !authority_form) {
    out.path = target;
    return true;
  }
  std::string_view rest = target;
  std::string_view scheme;
  if (authority_form) {
    scheme = "http";  // an authority alone reads as if "http://" stood before it
  } else {
    int n = scheme_length(rest);
    if (n < 0) return false;
    if (n > 0) {
      scheme = rest.substr(0, static_cast<size_t>(n));
      rest.remove_prefix(static_cast<size_t>(n) + 1);
    }
  }
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    out.has_query = true;
    out.raw_query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  bool has_authority = authority_form || (!scheme.empty() && rest.starts_with("//"));
  if (!authority_form && !rest.starts_with('/')) {
    if (scheme.empty()) return false;
    // A rootless path after a scheme: opaque, no path of its own.
  } else if (has_authority) {
    std::string_view authority = authority_form ? rest : rest.substr(2);
    rest = {};
    if (size_t slash = authority.find('/'); slash != std::string_view::npos) {
      rest = authority.substr(slash);
      authority = authority.substr(0, slash);
    }
    if (!parse_authority(authority, scratch.host, out.host)) return false;
  }
  if (!scheme.empty() && !authority_form) {
    scratch.scheme.assign(scheme);
    lower_in_place(scratch.scheme);
    out.scheme = scratch.scheme;
  }
  if (!authority_form && !rest.empty() && !rest.starts_with('/')) return true;  // opaque
  if (!unescape_path(rest, scratch.path, out.path)) return false;
  if (!is_standard_path_encoding(rest)) out.raw_path = rest;
  return true;
}

}  // namespace sorvel::http
