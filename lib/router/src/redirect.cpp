/*
 * Answers requests with a redirect. redirect() resolves a relative target against the request
 * path, sets Location and, for GET, adds a short HTML link. redirect_trailing_slash() builds the
 * same path with its final slash added or removed, puts a trusted proxy's prefix in front, and
 * hands the result to redirect().
 */
#include "sorvel/router/redirect.h"

#include "sorvel/base/console.h"
#include "sorvel/base/path.h"
#include "sorvel/base/path_escape.h"
#include "sorvel/http/status.h"
#include "sorvel/router/client_ip.h"
#include "sorvel/router/router.h"

namespace sorvel::router {

namespace {

constexpr std::string_view kHtmlType = "text/html; charset=utf-8";

// ASCII letters and digits.
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A URL reference with a scheme ("x:") or an authority ("//h").
bool has_scheme_or_host(std::string_view t) {
  // A colon counts only while the characters before it could form a scheme: "ab+c:x" has one, but
  // in "a/b:c" the slash ends the scan first.
  if (!t.empty() && is_alpha(t[0])) {
    for (size_t i = 1; i < t.size(); ++i) {
      char c = t[i];
      if (c == ':') return true;
      if (!(is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) break;
    }
  }
  // The third character must not be a slash, so "//h" names a host while "///h" is treated as a
  // path.
  return t.size() > 2 && t[0] == '/' && t[1] == '/' && t[2] != '/';
}

// Bytes from 0x80 up become "%" and two hex digits: 0xC3 gives "%c3". ASCII passes unchanged, "%"
// included, so existing escapes are not escaped twice.
std::string hex_escape_non_ascii(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (c >= 0x80) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Quotes are escaped as well because the text is placed inside a quoted href attribute.
void append_html_escaped(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
}

// Keeps only letters, digits, "/" and "-", then folds runs of "/" into one.
std::string safe_prefix(std::string_view cleaned) {
  std::string out;
  for (char c : cleaned) {
    if (!(is_alpha(c) || is_digit(c) || c == '/' || c == '-')) continue;
    // The test looks at the output, not the input, so slashes that meet once a character is
    // dropped are folded too: "/a/%/b" becomes "/a/b".
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace

void redirect(std::string_view method, std::string_view path, http::Response& resp, std::string_view target, int code) {
  std::string url(target);
  if (!has_scheme_or_host(url)) {
    if (url.empty() || url[0] != '/') {
      // A target without a leading slash replaces what follows the last slash of the path: "c"
      // under "/a/b" becomes "/a/c". If the path has no slash, npos + 1 wraps to 0 and nothing is
      // put in front.
      std::string_view old = path.empty() ? std::string_view("/") : path;
      url.insert(0, old.substr(0, old.rfind('/') + 1));
    }
    // The query is cut off first so that slashes and dots in it are not cleaned as path segments.
    // The view part points into url, so url may be assigned only after part has been used.
    size_t q = url.find('?');
    std::string query = q == std::string::npos ? std::string() : url.substr(q);
    std::string_view part = std::string_view(url).substr(0, q == std::string::npos ? url.size() : q);
    bool trailing = !part.empty() && part.back() == '/';
    std::string cleaned = clean_path(part);
    if (trailing && cleaned.back() != '/') cleaned.push_back('/');
    url = cleaned + query;
  }

  http::HeaderSet& h = resp.header();
  // This is read before the function sets a type of its own. If a type was already set, it is kept
  // and no link body is written; HEAD gets the type but no body.
  bool had_type = h.has("Content-Type");
  h.set("Location", hex_escape_non_ascii(url));
  if (!had_type && (method == "GET" || method == "HEAD")) h.set("Content-Type", kHtmlType);
  resp.write_header(code);
  if (!had_type && method == "GET") {
    std::string body = "<a href=\"";
    append_html_escaped(body, url);
    body += "\">";
    body += http::reason_phrase(code);
    body += "</a>.\n\n";
    // A failed write changes nothing: the client is gone.
    (void)resp.write(body);
  }
}

void redirect(http::Request& req, http::Response& resp, std::string target, int code) {
  redirect(req.method, req.path, resp, target, code);
}

void redirect_trailing_slash(Context& c) {
  const http::Request& req = c.request();
  std::string_view prefix;
  // The prefix header counts only when the direct peer is in the trusted-proxy setting; otherwise
  // the prefix stays empty.
  if (std::optional<IpAddr> peer = peer_ip(req); peer && c.router().trusted_proxies().contains(*peer)) {
    if (const std::string_view* v = req.header.get("X-Forwarded-Prefix")) prefix = *v;
  }
  std::string cleaned = clean_path(prefix);
  std::string base;
  // An empty prefix cleans to ".", which therefore means that the request path is used alone.
  if (cleaned == ".") {
    base = req.path;
  } else {
    base = safe_prefix(cleaned);
    base += '/';
    base += req.path;
  }
  std::string new_path = base;
  // "/users/" becomes "/users" and "/users" becomes "/users/". The size test keeps a lone "/" from
  // turning into an empty path.
  if (base.size() > 1 && base.back() == '/') {
    new_path.pop_back();
  } else {
    new_path.push_back('/');
  }

  // Clients may change the method to GET on a 301, while 307 makes them repeat the method and
  // body.
  int code = req.method == "GET" ? 301 : 307;
  std::string target;
  if (!req.scheme.empty() || !req.url_host.empty()) {
    // Schemes compare without letter case; the lower-case form is the standard one.
    for (char ch : req.scheme) target.push_back(ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch);
    target.append("://").append(req.url_host);
    if (!new_path.empty() && new_path[0] != '/') target.push_back('/');
  }
  append_escaped_path(target, new_path);
  // has_query decides, not the length of raw_query, so a bare "?" at the end of the request
  // survives.
  if (req.has_query) target.append("?").append(req.raw_query);

  debugf("redirecting request %d: %s --> %s", code, new_path.c_str(), target.c_str());
  redirect(req.method, new_path, c.writer(), target, code);
  // redirect() writes a body only for GET, so other methods rely on this commit to finish the
  // response head.
  c.writer().commit();
}

}  // namespace sorvel::router
