#include "sorvel/http/head_rules.h"

#include <algorithm>

#include "sorvel/base/ascii.h"
#include "sorvel/base/byte_classes.h"
#include "sorvel/base/number.h"
#include "sorvel/http/tokens.h"

namespace sorvel::http {

namespace {

// Decimal below 2^63, digits only.
bool parse_length(std::string_view s, int64_t& out) {
  return !s.empty() && is_ascii_digit(s[0]) && parse_int64(s, out);
}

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

// On HTTP/1.1 and later a "close" token in any Connection field; before,
// unless one holds "keep-alive" and none "close".
bool close_requested(const Request& req) {
  bool has_close = false, has_keep_alive = false;
  for (const Field& f : req.header.fields())
    if (f.name == "Connection") {
      has_close |= has_token(f.value, "close");
      has_keep_alive |= has_token(f.value, "keep-alive");
    }
  return has_close || (!req.at_least_11() && !has_keep_alive);
}

// The opening of the HTTP/2 connection preface.
bool is_preface(const Request& req) {
  return req.method == "PRI" && req.header.fields().empty() && req.path == "*" && req.proto == "HTTP/2.0";
}

// Transfer-Encoding and Content-Length: the body's kind and declared length.
HeadFault frame_body(Request& req, BodyKind& body) {
  std::vector<Field>& fields = req.header.fields();
  const Occurrences te = occurrences(fields, "Transfer-Encoding");
  if (te.count > 0) {
    std::erase_if(fields, [](const Field& f) { return f.name == "Transfer-Encoding"; });
    if (req.at_least_11()) {
      if (te.count != 1 || !equal_fold(te.last, "chunked")) return HeadFault::unsupported_transfer_coding;
      // Framed twice: the chunks win, and the connection ends after the
      // answer, since a peer on the way may have read the length instead.
      if (std::erase_if(fields, [](const Field& f) { return f.name == "Content-Length"; }) > 0) req.close = true;
      req.transfer_encoding.push_back(te.last);
      body = BodyKind::chunked;
      req.content_length = -1;
      return HeadFault::none;
    }
    // HTTP/1.0 knows no transfer coding: its framing is not to be trusted
    // for a request after this one.
    req.close = true;
  }
  std::string_view first;
  size_t count = 0;
  for (const Field& f : fields)
    if (f.name == "Content-Length") {
      if (count++ == 0) {
        first = f.value;
      } else if (f.value != first) {
        return HeadFault::conflicting_lengths;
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
    if (!parse_length(first, req.content_length)) return HeadFault::bad_length;
    if (req.content_length > 0) body = BodyKind::length;
  }
  return HeadFault::none;
}

}  // namespace

HeadMeaning interpret_head(Request& req) {
  HeadMeaning m;
  std::vector<Field>& fields = req.header.fields();
  // More than one Host; the request's host.
  const Occurrences hosts = occurrences(fields, "Host");
  if (hosts.count > 1) return HeadMeaning{HeadFault::several_hosts};
  req.host = !req.url_host.empty() ? req.url_host : hosts.last;
  if (const std::string_view* p = req.header.get("Pragma"); p && *p == "no-cache" && !req.header.has("Cache-Control"))
    fields.push_back(Field{"Cache-Control", "no-cache"});

  req.close = close_requested(req);
  const bool preface = is_preface(req);
  if (preface) {
    req.content_length = -1;
    req.close = true;
  } else if ((m.fault = frame_body(req, m.body)) != HeadFault::none) {
    return m;
  }

  // Version.
  bool served = req.major == 1 || (req.major == 2 && req.minor == 0 && req.method == "PRI" && req.target == "*");
  if (!served) return HeadMeaning{HeadFault::unsupported_version};
  // Host rules.
  if (req.at_least_11() && hosts.count == 0 && !preface && req.method != "CONNECT")
    return HeadMeaning{HeadFault::missing_host};
  if (hosts.count == 1)
    for (unsigned char c : hosts.last)
      if (!is_host_char(c)) return HeadMeaning{HeadFault::malformed_host};
  for (const Field& f : fields)
    if (!is_token(f.name)) return HeadMeaning{HeadFault::invalid_header_name};
  if (hosts.count > 0) std::erase_if(fields, [](const Field& f) { return f.name == "Host"; });
  return m;
}

}  // namespace sorvel::http
