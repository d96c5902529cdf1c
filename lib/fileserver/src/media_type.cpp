#include "sorvel/fileserver/media_type.h"

#include <algorithm>

#include "sorvel/base/ascii.h"
#include "sorvel/base/text.h"

namespace sorvel::fileserver {
namespace {

bool is_tspecial(char c) { return std::string_view("()<>@,;:\\\"/[]?=").find(c) != std::string_view::npos; }
bool is_token_char(char c) {
  auto u = static_cast<unsigned char>(c);
  // Blanks, control bytes and bytes from 0x7F up are not token characters.
  return u > 0x20 && u < 0x7F && !is_tspecial(c);
}

std::string_view trim(std::string_view s) { return sorvel::trim(s, kAsciiSpace); }

std::string_view token(std::string_view& s) {
  size_t n = 0;
  while (n < s.size() && is_token_char(s[n])) ++n;
  std::string_view t = s.substr(0, n);
  // When no token starts here, the result is empty and s stays as it was, which callers treat as a
  // syntax error.
  s.remove_prefix(n);
  return t;
}

// A token or a quoted string (backslash escapes one byte).
std::optional<std::string> value(std::string_view& s) {
  if (s.empty() || s[0] != '"') {
    std::string_view t = token(s);
    if (t.empty()) return std::nullopt;
    return std::string(t);
  }
  std::string out;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '"') {
      s.remove_prefix(i + 1);
      return out;
    }
    // The byte after a backslash is taken as it is, so an escaped quote does not end the string:
    // "a\"b" gives a"b.
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    out.push_back(s[i]);
  }
  return std::nullopt;
}

bool is_token(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_token_char); }

}  // namespace

const std::string* MediaType::param(std::string_view name) const {
  for (const auto& [k, v] : params)
    if (k == name) return &v;
  return nullptr;
}

std::optional<MediaType> parse_media_type(std::string_view text) {
  size_t semi = text.find(';');
  std::string_view base = trim(text.substr(0, semi));
  std::string_view rest = base;
  std::string_view major = token(rest);
  if (major.empty() || rest.empty() || rest[0] != '/') return std::nullopt;
  rest.remove_prefix(1);
  if (token(rest).empty() || !rest.empty()) return std::nullopt;

  MediaType m;
  m.type = lowered(base);
  std::string_view p = semi == std::string_view::npos ? std::string_view() : text.substr(semi);
  while (true) {
    p = trim(p);
    if (p.empty()) break;
    if (p[0] != ';') return std::nullopt;
    p.remove_prefix(1);
    p = trim(p);
    if (p.empty()) break;  // a trailing ";" is allowed
    std::string_view name = token(p);
    if (name.empty()) return std::nullopt;
    p = trim(p);
    if (p.empty() || p[0] != '=') return std::nullopt;
    p.remove_prefix(1);
    p = trim(p);
    std::optional<std::string> v = value(p);
    if (!v) return std::nullopt;
    std::string key = lowered(name);
    if (const std::string* old = m.param(key)) {
      if (*old != *v) return std::nullopt;  // a name given twice with different values
      continue;
    }
    m.params.emplace_back(std::move(key), std::move(*v));
  }
  return m;
}

std::string format_media_type(const MediaType& m) {
  std::string out = m.type;
  // Sorting a copy leaves the caller's parameters in text order.
  auto params = m.params;
  std::sort(params.begin(), params.end());
  for (const auto& [k, v] : params) {
    out += "; " + k + "=";
    // utf-8 is written bare, while "a b" needs quotes. An empty value is no token either and is
    // written as two quotes.
    if (is_token(v)) {
      out += v;
      continue;
    }
    out.push_back('"');
    for (char c : v) {
      // These escapes are the ones value takes off again, so a quoted value reads back unchanged.
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back('"');
  }
  return out;
}

}  // namespace sorvel::fileserver
