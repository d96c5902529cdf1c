#include "sorvel/http/head_parser.h"

#include <algorithm>
#include <cstring>

#include "server_limits.h"
#include "sorvel/base/ascii.h"
#include "sorvel/base/byte_classes.h"
#include "sorvel/base/header_name.h"
#include "sorvel/base/number.h"
#include "sorvel/base/text.h"
#include "sorvel/http/tokens.h"

namespace sorvel::http {

namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) { return sorvel::trim(s, kBlanks); }

bool parse_version(std::string_view v, int& major, int& minor) {
  if (v == "HTTP/1.1") {
    major = minor = 1;
    return true;
  }
  if (v == "HTTP/1.0") {
    major = 1;
    minor = 0;
    return true;
  }
  if (v.size() != 8 || !v.starts_with("HTTP/") || v[6] != '.') return false;
  if (!is_ascii_digit(v[5]) || !is_ascii_digit(v[7])) return false;
  major = v[5] - '0';
  minor = v[7] - '0';
  return true;
}

// Decimal below 2^63, digits only.
bool parse_length(std::string_view s, int64_t& out) {
  return !s.empty() && is_ascii_digit(s[0]) && parse_int64(s, out);
}

bool at_least_11(const Request& r) { return r.major > 1 || (r.major == 1 && r.minor >= 1); }

// How many fields carry the name, and the last one's value.
struct Occurrences {
  size_t count = 0;
  std::string_view last;
};
Occurrences occurrences(const std::vector<Field>& fields, std::string_view name) {
  Occurrences o;
  for (const Field& f : fields)
    if (f.name == name) {
      ++o.count;
      o.last = f.value;
    }
  return o;
}

}  // namespace

void clear_request(Request& req) {
  std::string_view peer = req.peer_addr;
  req.header.fields().clear();
  req.transfer_encoding.clear();
  RequestHeaders header = std::move(req.header);
  std::vector<std::string_view> te = std::move(req.transfer_encoding);
  req = Request{};
  req.header = std::move(header);
  req.transfer_encoding = std::move(te);
  req.peer_addr = peer;
}

void HeadParser::reset(bool after_post) {
  pos_ = scan_ = 0;
  after_post_ = after_post;
  skipped_ = false;
  have_request_line_ = false;
  open_field_ = false;
  error_ = HeadError::none;
  body_ = BodyKind::none;
}

bool HeadParser::request_line(std::span<char> buf, size_t end, Request& req) {
  std::string_view line(buf.data() + pos_, end - pos_);
  size_t sp1 = line.find(' ');
  if (sp1 == std::string_view::npos) return false;
  size_t sp2 = line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos) return false;
  req.method = line.substr(0, sp1);
  req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  req.proto = line.substr(sp2 + 1);
  if (!is_token(req.method)) return false;
  if (!parse_version(req.proto, req.major, req.minor)) return false;
  bool authority_form = req.method == "CONNECT" && !req.target.starts_with('/');
  TargetParts parts;
  if (!parse_target(req.target, authority_form, scratch_, parts)) return false;
  req.scheme = parts.scheme;
  req.url_host = parts.host;
  req.path = parts.path;
  req.raw_path = parts.raw_path;
  req.raw_query = parts.raw_query;
  req.has_query = parts.has_query;
  return true;
}

// Checks the collected field line and files it under its name.
bool HeadParser::close_field(std::span<char> buf, Request& req) {
  open_field_ = false;
  char* base = buf.data() + field_begin_;
  std::string_view kv(base, field_end_ - field_begin_);
  size_t colon = kv.find(':');
  if (colon == 0) return false;
  bool spaced = false;
  for (size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(kv[i]);
    if (c == ' ') {
      spaced = true;
    } else if (!is_token_char(c)) {
      return false;
    }
  }
  std::string_view raw_value = kv.substr(colon + 1);
  for (unsigned char c : raw_value)
    if (!is_field_value_char(c)) return false;
  if (!spaced) canonicalise_header_name(std::span<char>(base, colon));
  req.header.fields().push_back(Field{kv.substr(0, colon), trim(raw_value)});
  return true;
}

HeadStatus HeadParser::feed(std::span<char> buf, bool eof, Request& req) {
  if (error_ != HeadError::none) return HeadStatus::failed;
  if (after_post_ && !skipped_) {
    if (buf.size() < detail::kCrLfSkippedAfterPost && !eof) return HeadStatus::need_more;
    size_t n = 0;
    while (n < detail::kCrLfSkippedAfterPost && n < buf.size() && (buf[n] == '\r' || buf[n] == '\n')) ++n;
    pos_ = scan_ = n;
    skipped_ = true;
  }
  if (!have_request_line_ && pos_ == buf.size() && eof) return HeadStatus::closed;
  for (;;) {
    const char* nl = scan_ < buf.size()
                         ? static_cast<const char*>(std::memchr(buf.data() + scan_, '\n', buf.size() - scan_))
                         : nullptr;
    if (nl == nullptr) {
      scan_ = buf.size();
      // A head cut off by the peer's close after its first byte.
      return eof ? fail(HeadError::bad_request) : HeadStatus::need_more;
    }
    size_t lf = static_cast<size_t>(nl - buf.data());
    size_t end = lf > pos_ && buf[lf - 1] == '\r' ? lf - 1 : lf;
    scan_ = lf + 1;
    if (!have_request_line_) {
      if (!request_line(buf, end, req)) return fail(HeadError::bad_request);
      have_request_line_ = true;
      pos_ = lf + 1;
      continue;
    }
    std::string_view line(buf.data() + pos_, end - pos_);
    if (open_field_) {
      if (!line.empty() && is_blank(line[0])) {
        // A continuation: append " " and the trimmed line to the field, in place.
        std::string_view more = trim(line);
        char* out = buf.data() + field_end_;
        *out++ = ' ';
        std::memmove(out, more.data(), more.size());
        field_end_ += 1 + more.size();
        pos_ = lf + 1;
        continue;
      }
      if (!close_field(buf, req)) return fail(HeadError::bad_request);
    }
    if (line.empty()) {
      pos_ = lf + 1;
      return finish(req);
    }
    // A first field line that starts with a blank (later ones continue a field).
    if (is_blank(line[0])) return fail(HeadError::bad_request);
    std::string_view kv = trim(line);
    if (kv.find(':') == std::string_view::npos) return fail(HeadError::bad_request);
    open_field_ = true;
    field_begin_ = static_cast<size_t>(kv.data() - buf.data());
    field_end_ = field_begin_ + kv.size();
    pos_ = lf + 1;
  }
}

HeadStatus HeadParser::finish(Request& req) {
  std::vector<Field>& fields = req.header.fields();
  // More than one Host; the request's host.
  const Occurrences hosts = occurrences(fields, "Host");
  if (hosts.count > 1) return fail(HeadError::bad_request);
  req.host = !req.url_host.empty() ? req.url_host : hosts.last;
  if (const std::string_view* p = req.header.get("Pragma"); p && *p == "no-cache" && !req.header.has("Cache-Control"))
    fields.push_back(Field{"Cache-Control", "no-cache"});

  // Close requested.
  bool has_close = false, has_keep_alive = false;
  for (const Field& f : fields)
    if (f.name == "Connection") {
      has_close |= has_token(f.value, "close");
      has_keep_alive |= has_token(f.value, "keep-alive");
    }
  req.close = req.major < 1 || has_close || (req.major == 1 && req.minor == 0 && !has_keep_alive);

  bool preface = req.method == "PRI" && fields.empty() && req.path == "*" && req.proto == "HTTP/2.0";
  if (preface) {
    req.content_length = -1;
    req.close = true;
  } else {
    // Body framing.
    const Occurrences te = occurrences(fields, "Transfer-Encoding");
    if (te.count > 0) {
      std::erase_if(fields, [](const Field& f) { return f.name == "Transfer-Encoding"; });
      if (at_least_11(req)) {
        if (te.count != 1 || !equal_fold(te.last, "chunked")) return fail(HeadError::unsupported_te);
        // Framed twice: the chunks win, and the connection ends after the
        // answer, since a peer on the way may have read the length instead.
        if (std::erase_if(fields, [](const Field& f) { return f.name == "Content-Length"; }) > 0) req.close = true;
        req.transfer_encoding.push_back(te.last);
        body_ = BodyKind::chunked;
        req.content_length = -1;
      } else {
        // HTTP/1.0 knows no transfer coding: its framing is not to be trusted
        // for a request after this one.
        req.close = true;
      }
    }
    if (body_ != BodyKind::chunked) {
      std::string_view first;
      size_t count = 0;
      for (const Field& f : fields)
        if (f.name == "Content-Length") {
          if (count++ == 0) {
            first = f.value;
          } else if (f.value != first) {
            return fail(HeadError::bad_request);
          }
        }
      if (count > 1) {
        bool seen = false;
        std::erase_if(fields, [&](const Field& f) {
          if (f.name != "Content-Length") return false;
          bool drop = seen;
          seen = true;
          return drop;
        });
      }
      req.content_length = 0;
      if (count > 0) {
        if (!parse_length(first, req.content_length)) return fail(HeadError::bad_request);
        if (req.content_length > 0) body_ = BodyKind::length;
      }
    }
  }

  // Version.
  bool served = req.major == 1 || (req.major == 2 && req.minor == 0 && req.method == "PRI" && req.target == "*");
  if (!served) return fail(HeadError::bad_version);
  // Host rules.
  if (at_least_11(req) && hosts.count == 0 && !preface && req.method != "CONNECT") return fail(HeadError::missing_host);
  if (hosts.count == 1)
    for (unsigned char c : hosts.last)
      if (!is_host_char(c)) return fail(HeadError::malformed_host);
  for (const Field& f : fields)
    if (!is_token(f.name)) return fail(HeadError::invalid_header_name);
  if (hosts.count > 0) std::erase_if(fields, [](const Field& f) { return f.name == "Host"; });
  return HeadStatus::done;
}

}  // namespace sorvel::http
