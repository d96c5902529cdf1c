#include "envelope.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "sorvel/base/byte_classes.h"
#include "sorvel/base/sniff.h"
#include "sorvel/http/status.h"
#include "sorvel/http/tokens.h"

namespace sorvel::http::detail {

namespace {

constexpr std::string_view kErrBodyNotAllowed = "http: request method or response status code does not allow body";
constexpr std::string_view kErrContentLength = "http: wrote more than the declared Content-Length";

bool parse_announced(std::string_view s, int64_t& out) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    bool neg = s[0] == '-';
    s.remove_prefix(1);
    if (neg && s.find_first_not_of('0') != std::string_view::npos) return false;
  }
  if (s.empty()) return false;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < 0) return false;
  out = v;
  return true;
}

void append_sanitised(std::string& out, std::string_view v) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!v.empty() && space(v.front())) v.remove_prefix(1);
  while (!v.empty() && space(v.back())) v.remove_suffix(1);
  size_t at = out.size();
  out.append(v);
  if (v.find_first_of("\r\n") == std::string_view::npos) return;
  for (size_t i = at; i < out.size(); ++i)
    if (out[i] == '\r' || out[i] == '\n') out[i] = ' ';
}

void append_number(std::string& out, int64_t v, int base = 10) {
  char buf[24];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, base);
  (void)ec;
  out.append(buf, p);
}

}  // namespace

Envelope::Envelope() {
  lines_.reserve(1024);
  refs_.reserve(16);
  order_.reserve(16);
  head_.reserve(1024);
}

void Envelope::begin(Wire& wire, const Request& req, bool expecting) {
  wire_ = &wire;
  req_ = &req;
  header_.clear();
  body_len_ = 0;
  status_ = 0;
  content_length_ = -1;
  written_ = 0;
  is_head_ = req.method == "HEAD";
  at_least_11_ = req.major > 1 || (req.major == 1 && req.minor >= 1);
  expecting_ = expecting;
  handler_done_ = head_sent_ = chunked_ = false;
  close_after_ = body_limit_hit_ = false;
}

void Envelope::write_header(int code) {
  if (status_ != 0) return;
  status_ = code;
  snapshot();
}

// Renders the handler's fields now, sorted by name, so that later changes to
// the set do not reach the wire; notes what the server's decisions read.
void Envelope::snapshot() {
  const auto entries = header_.entries();
  order_.clear();
  for (uint16_t i = 0; i < entries.size(); ++i) {
    // Insertion sort: stable, no allocation, and sets are small.
    size_t at = order_.size();
    order_.push_back(i);
    while (at > 0 && entries[i].name < entries[order_[at - 1]].name) {
      order_[at] = order_[at - 1];
      --at;
    }
    order_[at] = i;
  }
  lines_.clear();
  refs_.clear();
  has_date_ = has_cl_ = has_ct_ = has_ce_ = has_conn_ = false;
  te_present_ = te_chunked_ = conn_is_close_ = conn_has_close_ = false;
  std::string_view last_name;
  for (uint16_t i : order_) {
    const HeaderSet::Entry& e = entries[i];
    const std::string_view name = e.name;
    bool first = name != last_name;  // first value under its name (the sort is stable)
    last_name = name;
    uint8_t cls = other;
    switch (name.size()) {
      case 4:
        has_date_ |= name == "Date";
        break;
      case 10:
        if (name == "Connection") {
          cls = connection;
          has_conn_ = true;
          if (first) {
            conn_is_close_ = e.value == "close";
            conn_has_close_ = has_token(e.value, "close");
          }
        }
        break;
      case 12:
        if (name == "Content-Type") {
          cls = content_type;
          has_ct_ = true;
        }
        break;
      case 14:
        if (name == "Content-Length") {
          cls = content_length;
          has_cl_ = true;
          int64_t v;
          if (first && !e.value.empty() && parse_announced(e.value, v)) content_length_ = v;
        }
        break;
      case 16:
        if (first && name == "Content-Encoding") has_ce_ = !e.value.empty();
        break;
      case 17:
        if (first && name == "Transfer-Encoding") {
          cls = transfer_encoding;
          te_present_ = !e.value.empty();
          te_chunked_ = e.value == "chunked";
        } else if (name == "Transfer-Encoding") {
          cls = transfer_encoding;
        }
        break;
      default:
        break;
    }
    if (!is_token(name)) continue;
    uint32_t begin = static_cast<uint32_t>(lines_.size());
    lines_.append(name);
    lines_.append(": ");
    append_sanitised(lines_, e.value);
    lines_.append("\r\n");
    refs_.push_back(Line{begin, static_cast<uint32_t>(lines_.size()), cls});
  }
}

void Envelope::request_too_large() {
  close_after_ = true;
  body_limit_hit_ = true;
  if (status_ == 0) header_.set("Connection", "close");
}

void Envelope::write_head(std::string_view p) {
  head_sent_ = true;
  const bool allowed = body_allowed_for_status(status_);
  uint8_t excluded = 0;
  bool set_cl = false;
  std::string_view set_conn;

  if (handler_done_ && !te_present_ && allowed && !has_cl_ && (!is_head_ || !p.empty())) {
    content_length_ = static_cast<int64_t>(p.size());
    set_cl = true;
  }
  const bool has_length = content_length_ != -1;
  // Close requested is the head parser's: every Connection field and the framing.
  if (!at_least_11_ && !req_->close && (is_head_ || has_length || !allowed)) {
    if (!has_conn_) set_conn = "keep-alive";
  } else if (!at_least_11_ || req_->close) {
    close_after_ = true;
  }
  if (conn_is_close_) close_after_ = true;
  if (expecting_ && !wire_->body_done()) close_after_ = true;

  // An unread request body: drop a small one now, so that the connection can
  // carry the next request; give up on a large one.
  bool conn_dropped = false;
  if (req_->content_length != 0 && !close_after_ && !expecting_) {
    bool too_big = false;
    if (wire_->body_unread() >= kMaxPostHandlerRead) {
      too_big = true;
    } else if (!wire_->body_done()) {
      Discarded d = wire_->discard_body(kMaxPostHandlerRead + 1);
      if (d.end == Discarded::End::limit) too_big = true;
      if (d.end == Discarded::End::error) close_after_ = true;
    }
    if (too_big) {
      request_too_large();
      excluded |= connection;
      conn_dropped = true;
      set_conn = "close";
    }
  }

  std::string_view set_ct;
  if (allowed) {
    if (!has_ce_ && !has_ct_ && !te_present_ && !p.empty()) set_ct = sniff_content_type(p.substr(0, kSniffLen));
  } else if (status_ == 304) {
    excluded |= content_type | content_length | transfer_encoding;
  } else {
    excluded |= content_length | transfer_encoding;
  }

  if (is_head_ || !allowed || has_length) {
    excluded |= transfer_encoding;
  } else if (at_least_11_) {
    chunked_ = true;
    if (te_chunked_) excluded |= transfer_encoding;  // the server writes its own
  } else {
    close_after_ = true;
    excluded |= transfer_encoding;
  }
  if (chunked_) excluded |= content_length;  // a length that could not be read
  if (close_after_ && (conn_dropped || !conn_has_close_)) {
    excluded |= connection;
    if (at_least_11_) set_conn = "close";
  }

  head_.clear();
  head_.append(at_least_11_ ? "HTTP/1.1 " : "HTTP/1.0 ");
  append_number(head_, status_);
  head_.push_back(' ');
  if (std::string_view reason = reason_phrase(status_); !reason.empty()) {
    head_.append(reason);
  } else {
    head_.append("status code ");
    append_number(head_, status_);
  }
  head_.append("\r\n");
  for (const Line& l : refs_)
    if ((l.cls & excluded) == 0) head_.append(lines_, l.begin, l.end - l.begin);
  if (!has_date_) {
    head_.append("Date: ");
    head_.append(wire_->date());
    head_.append("\r\n");
  }
  if (set_cl) {
    head_.append("Content-Length: ");
    append_number(head_, content_length_);
    head_.append("\r\n");
  }
  if (!set_ct.empty()) {
    head_.append("Content-Type: ");
    head_.append(set_ct);
    head_.append("\r\n");
  }
  if (!set_conn.empty()) {
    head_.append("Connection: ");
    head_.append(set_conn);
    head_.append("\r\n");
  }
  if (chunked_) head_.append("Transfer-Encoding: chunked\r\n");
  head_.append("\r\n");
  wire_->append(head_);
}

bool Envelope::body_write(std::string_view p) {
  if (!head_sent_) write_head(p);
  if (is_head_) return wire_->write_error() ? false : true;
  if (chunked_) {
    char line[20];
    auto [end, ec] = std::to_chars(line, line + sizeof line - 2, p.size(), 16);
    (void)ec;
    *end++ = '\r';
    *end++ = '\n';
    wire_->append(std::string_view(line, static_cast<size_t>(end - line)));
    wire_->append(p);
    return wire_->append("\r\n");
  }
  return wire_->append(p);
}

bool Envelope::flush_body_buffer() {
  if (body_len_ == 0) return !wire_->write_error();
  bool ok = body_write(std::string_view(body_, body_len_));
  body_len_ = 0;
  return ok;
}

WriteResult Envelope::buffered_write(std::string_view p) {
  size_t nn = 0;
  while (p.size() > kBodyBuffer - body_len_) {
    size_t n;
    bool ok;
    if (body_len_ == 0) {
      n = p.size();  // a large write into an empty buffer goes out as it is
      ok = body_write(p);
    } else {
      n = kBodyBuffer - body_len_;
      std::copy_n(p.data(), n, body_ + body_len_);
      body_len_ += n;
      ok = flush_body_buffer();
    }
    if (!ok) return failed(nn);
    nn += n;
    p.remove_prefix(n);
  }
  if (wire_->write_error()) return failed(nn);
  std::copy_n(p.data(), p.size(), body_ + body_len_);
  body_len_ += p.size();
  return WriteResult{nn + p.size(), {}};
}

WriteResult Envelope::write(std::string_view bytes) {
  if (status_ == 0) write_header(200);
  if (bytes.empty()) return {};
  if (!body_allowed_for_status(status_)) return WriteResult{0, Error(std::string(kErrBodyNotAllowed))};
  written_ += static_cast<int64_t>(bytes.size());
  if (content_length_ != -1 && written_ > content_length_) return WriteResult{0, Error(std::string(kErrContentLength))};
  return buffered_write(bytes);
}

WriteResult Envelope::write_file(int fd, int64_t offset, int64_t len) {
  if (status_ == 0) write_header(200);
  if (len <= 0) return {};
  if (!body_allowed_for_status(status_)) return WriteResult{0, Error(std::string(kErrBodyNotAllowed))};
  if (content_length_ != -1 && written_ + len > content_length_) {
    written_ += len;
    return WriteResult{0, Error(std::string(kErrContentLength))};
  }
  size_t total = 0;
  auto short_read = [&](ssize_t r) {
    return WriteResult{total, r < 0 ? Error::syscall("read", errno) : Error("unexpected EOF")};
  };
  // What fits in the body buffer goes there first: a small file stays in one
  // answer with its head. A larger one goes there too when the head waits for
  // its first bytes (a type to sniff); with the type known, the head goes
  // alone and the file follows it whole.
  size_t room = kBodyBuffer - body_len_;
  if (len > static_cast<int64_t>(room) && (has_ct_ || has_ce_ || te_present_)) room = 0;
  while (len > 0 && room > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(len, static_cast<int64_t>(room)));
    ssize_t r = ::pread(fd, body_ + body_len_, want, offset);
    if (r <= 0) return short_read(r);
    body_len_ += static_cast<size_t>(r);
    written_ += r;
    total += static_cast<size_t>(r);
    offset += r;
    len -= r;
    room -= static_cast<size_t>(r);
  }
  if (len == 0) return WriteResult{total, {}};
  if (!flush_body_buffer()) return failed(total);
  if (!head_sent_) write_head({});
  if (!chunked_ && !is_head_) {
    if (!wire_->flush()) return failed(total);
    WriteResult r = wire_->send_file(fd, offset, len);
    written_ += static_cast<int64_t>(r.n);
    r.n += total;
    return r;
  }
  // Chunked or dropped: through the buffer in pieces.
  char piece[16 * 1024];
  while (len > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(len, static_cast<int64_t>(sizeof piece)));
    ssize_t r = ::pread(fd, piece, want, offset);
    if (r <= 0) return short_read(r);
    written_ += r;
    WriteResult w = buffered_write(std::string_view(piece, static_cast<size_t>(r)));
    total += w.n;
    if (w.err) return WriteResult{total, w.err};
    offset += r;
    len -= r;
  }
  return WriteResult{total, {}};
}

void Envelope::finish() {
  handler_done_ = true;
  if (status_ == 0) write_header(200);
  flush_body_buffer();
  if (!head_sent_) write_head({});
  if (chunked_) wire_->append("0\r\n\r\n");
  wire_->flush();
  wire_->close_body();
}

bool Envelope::reusable(bool body_closed_early) const {
  if (close_after_) return false;
  if (!is_head_ && content_length_ != -1 && body_allowed_for_status(status_) && content_length_ != written_)
    return false;
  if (wire_->write_error()) return false;
  return !body_closed_early;
}

}  // namespace sorvel::http::detail
