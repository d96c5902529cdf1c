/*
 * Parses a request head in place, from a buffer that grows between calls. feed cuts lines at LF
 * and keeps offsets, so a call resumes where the last one stopped. request_line splits the first
 * line; a field line stays open until the next line shows whether it continues, and close_field
 * then checks and files it. Names and values are views into the buffer, whose bytes must therefore
 * stay put while the request is in use. reset must come before the next head.
 */
#include "sorvel/http/head_parser.h"

#include <algorithm>
#include <cstring>

#include "server_limits.h"
#include "sorvel/base/ascii.h"
#include "sorvel/base/byte_classes.h"
#include "sorvel/base/header_name.h"
#include "sorvel/base/text.h"

namespace sorvel::http {

namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) { return sorvel::trim(s, kBlanks); }

// Exactly one digit stands on each side of the dot: "HTTP/2.0" passes here as 2 and 0, while
// "HTTP/1.10" fails on its length.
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

}  // namespace

// Both vectors are moved out and back around the reset, so that the next request reuses their
// storage; peer_addr is carried over.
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
  fault_ = HeadFault::none;
}

HeadFault HeadParser::request_line(std::span<char> buf, size_t end, Request& req) {
  std::string_view line(buf.data() + pos_, end - pos_);
  size_t sp1 = line.find(' ');
  if (sp1 == std::string_view::npos) return HeadFault::too_few_blanks;
  size_t sp2 = line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos) return HeadFault::too_few_blanks;
  req.method = line.substr(0, sp1);
  req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  // Takes all that follows the second blank, so "GET /a b HTTP/1.1" leaves "b HTTP/1.1" here and
  // fails as bad_version_syntax.
  req.proto = line.substr(sp2 + 1);
  if (!is_token(req.method)) return HeadFault::bad_method;
  if (!parse_version(req.proto, req.major, req.minor)) return HeadFault::bad_version_syntax;
  bool authority_form = req.method == "CONNECT" && !req.target.starts_with('/');
  TargetParts parts;
  if (!parse_target(req.target, authority_form, scratch_, parts)) return HeadFault::bad_target;
  req.scheme = parts.scheme;
  req.url_host = parts.host;
  req.path = parts.path;
  req.raw_path = parts.raw_path;
  req.raw_query = parts.raw_query;
  req.has_query = parts.has_query;
  return HeadFault::none;
}

// Checks the collected field line and files it under its name.
HeadFault HeadParser::close_field(std::span<char> buf, Request& req) {
  open_field_ = false;
  char* base = buf.data() + field_begin_;
  std::string_view kv(base, field_end_ - field_begin_);
  const size_t colon = field_colon_;  // continuations only add after the end
  if (colon == 0) return HeadFault::bad_field_name;
  bool spaced = false;
  for (size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(kv[i]);
    // A space passes here and the name is left as sent; interpret_head refuses it later, since
    // such a name is no token.
    if (c == ' ') {
      spaced = true;
    } else if (!is_token_char(c)) {
      return HeadFault::bad_field_name;
    }
  }
  std::string_view raw_value = kv.substr(colon + 1);
  if (!is_field_value(raw_value)) return HeadFault::bad_field_value;
  // Rewrites the buffer itself, so the view filed below has the canonical spelling that exact
  // comparisons by name need.
  if (!spaced) canonicalise_header_name(std::span<char>(base, colon));
  req.header.fields().push_back(Field{kv.substr(0, colon), trim(raw_value)});
  return HeadFault::none;
}

HeadStatus HeadParser::feed(std::span<char> buf, bool eof, Request& req) {
  if (fault_ != HeadFault::none) return HeadStatus::failed;
  if (after_post_ && !skipped_) {
    // Waits for the full count, so that a line end split across two reads is still skipped whole;
    // at eof, what is there is enough.
    if (buf.size() < detail::kCrLfSkippedAfterPost && !eof) return HeadStatus::need_more;
    size_t n = 0;
    while (n < detail::kCrLfSkippedAfterPost && n < buf.size() && (buf[n] == '\r' || buf[n] == '\n')) ++n;
    pos_ = scan_ = n;
    skipped_ = true;
  }
  // Must come before the loop, which would report this end as cut_off although no byte of a new
  // head has come.
  if (!have_request_line_ && pos_ == buf.size() && eof) return HeadStatus::closed;
  for (;;) {
    const char* nl = scan_ < buf.size()
                         ? static_cast<const char*>(std::memchr(buf.data() + scan_, '\n', buf.size() - scan_))
                         : nullptr;
    if (nl == nullptr) {
      scan_ = buf.size();
      // A head cut off by the peer's close after its first byte.
      return eof ? fail(HeadFault::cut_off) : HeadStatus::need_more;
    }
    size_t lf = static_cast<size_t>(nl - buf.data());
    // The test against pos_ keeps the look back inside this line. "GET / HTTP/1.1\r\n" has its LF
    // at 15 and ends at 14; a bare LF ends a line too.
    size_t end = lf > pos_ && buf[lf - 1] == '\r' ? lf - 1 : lf;
    scan_ = lf + 1;
    if (!have_request_line_) {
      if (HeadFault f = request_line(buf, end, req); f != HeadFault::none) return fail(f);
      have_request_line_ = true;
      pos_ = lf + 1;
      continue;
    }
    std::string_view line(buf.data() + pos_, end - pos_);
    if (open_field_) {
      if (!line.empty() && is_blank(line[0])) {
        // A continuation: append " " and the trimmed line to the field, in place.
        std::string_view more = trim(line);
        // In "A: x\r\n  y\r\n" field_end_ is 4: the blank goes there and y moves from 8 to 5,
        // giving the value "x y". The target lies before the source and may overlap it, and the
        // bytes overwritten have already been scanned.
        char* out = buf.data() + field_end_;
        *out++ = ' ';
        // A line of blanks only trims to nothing, with no bytes to move.
        if (!more.empty()) std::memmove(out, more.data(), more.size());
        field_end_ += 1 + more.size();
        pos_ = lf + 1;
        continue;
      }
      if (HeadFault f = close_field(buf, req); f != HeadFault::none) return fail(f);
    }
    if (line.empty()) {
      pos_ = lf + 1;
      return HeadStatus::done;
    }
    // A first field line that starts with a blank (later ones continue a field).
    if (is_blank(line[0])) return fail(HeadFault::field_starts_with_blank);
    std::string_view kv = trim(line);
    // Counted from field_begin_, and the first colon decides: "Host: a:80" gives 4, and the second
    // colon stays in the value.
    field_colon_ = kv.find(':');
    if (field_colon_ == std::string_view::npos) return fail(HeadFault::field_without_colon);
    open_field_ = true;
    field_begin_ = static_cast<size_t>(kv.data() - buf.data());
    field_end_ = field_begin_ + kv.size();
    pos_ = lf + 1;
  }
}

}  // namespace sorvel::http
