#include "envelope.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "sorvel/base/sniff.h"
#include "sorvel/http/status.h"
#include "text_room.h"

namespace sorvel::http::detail {

namespace {

constexpr std::string_view kErrBodyNotAllowed = "http: request method or response status code does not allow body";
constexpr std::string_view kErrContentLength = "http: wrote more than the declared Content-Length";

// A few lines of the head, put together in place and handed over at once.
// Only short pieces of known length go in (the status line, the server's
// own fields: well under the room).
class HeadLines {
 public:
  void put(std::string_view s) { room_.put(s); }
  void put_number(int64_t v) { room_.put_number(v); }
  void field(std::string_view name, std::string_view value) {
    put(name);
    put(": ");
    put(value);
    put("\r\n");
  }
  std::string_view view() const { return room_.view(); }

 private:
  char text_[512];
  TextRoom room_{text_};
};

}  // namespace

Envelope::Envelope() { head_.reserve(1024); }

void Envelope::begin(Wire& wire, const Request& req, bool expecting) {
  wire_ = &wire;
  header_.clear();
  body_len_ = 0;
  asked_ = Asked{req.method == "HEAD", req.at_least_11(), req.close, expecting, req.content_length != 0};
  answer_ = Answer{};
}

void Envelope::write_header(int code) {
  if (answer_.status != 0) return;
  answer_.status = code;
  snapshot_.take(header_);
  answer_.announced = snapshot_.facts().length;
}

void Envelope::give_up_request_body() {
  answer_.close_after = true;
  answer_.gave_up_body = true;
  if (answer_.status == 0) header_.set("Connection", "close");
}

void Envelope::write_head(std::string_view first_block) {
  prepare_head(first_block);
  wire_->append(head_);
}

void Envelope::prepare_head(std::string_view first_block) {
  answer_.head_sent = true;
  const HeaderFacts& facts = snapshot_.facts();
  HeadPlan plan = plan_head(asked_, facts,
                            HeadMoment{answer_.status, answer_.announced, answer_.handler_done, answer_.close_after,
                                       wire_->body_done(), first_block.size()});
  // An unread request body: drop a small one now, so that the connection can
  // carry the next request; give up on a large one.
  settle_connection(plan, asked_, facts, drops_body(plan, asked_) ? drop_unread_body() : BodyDrop::none);
  answer_.announced = plan.length;
  answer_.chunked = plan.chunked;
  answer_.close_after = plan.close;
  render_head(plan, first_block);
}

BodyDrop Envelope::drop_unread_body() {
  bool too_big = false;
  if (wire_->body_unread() >= kDroppedBodyLimit) {
    too_big = true;
  } else if (!wire_->body_done()) {
    Discarded d = wire_->discard_body(kDroppedBodyLimit + 1);
    if (d.end == Discarded::End::error) return BodyDrop::failed;
    too_big = d.end == Discarded::End::limit;
  }
  if (!too_big) return BodyDrop::none;
  give_up_request_body();
  return BodyDrop::given_up;
}

void Envelope::render_head(const HeadPlan& plan, std::string_view first_block) {
  const int status = answer_.status;
  HeadLines status_line;
  status_line.put(asked_.at_least_11 ? "HTTP/1.1 " : "HTTP/1.0 ");
  status_line.put_number(status);
  status_line.put(" ");
  if (std::string_view reason = reason_phrase(status); !reason.empty()) {
    status_line.put(reason);
  } else {
    status_line.put("status code ");
    status_line.put_number(status);
  }
  status_line.put("\r\n");
  head_.assign(status_line.view());
  snapshot_.append_lines(head_, plan.left_out);

  HeadLines own;  // the server's fields and the blank line
  if (!snapshot_.facts().date) own.field("Date", wire_->date());
  if (plan.write_length) {
    own.put("Content-Length: ");
    own.put_number(plan.length);
    own.put("\r\n");
  }
  if (plan.sniff) {
    if (std::string_view type = sniff_content_type(first_block.substr(0, kSniffLen)); !type.empty())
      own.field("Content-Type", type);
  }
  if (!plan.connection.empty()) own.field("Connection", plan.connection);
  if (plan.chunked) own.field("Transfer-Encoding", "chunked");
  own.put("\r\n");
  head_.append(own.view());
}

bool Envelope::body_write(std::string_view p) {
  if (!answer_.head_sent) {
    prepare_head(p);
    // The answer's only block: head and block leave together, neither of
    // them copied into the output buffer first.
    if (answer_.handler_done && !answer_.chunked) return wire_->send(head_, asked_.head ? std::string_view() : p);
    wire_->append(head_);
  }
  if (asked_.head) return !wire_->write_error();
  if (answer_.chunked) {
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
  // Bytes that exactly fill the buffer stay in it. With 100 free in a partly filled buffer, a
  // write of 100 is only stored, while 101 fills it, sends it and keeps 1.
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
  if (answer_.status == 0) write_header(200);
  if (bytes.empty()) return {};
  if (!body_allowed_for_status(answer_.status)) return WriteResult{0, Error(std::string(kErrBodyNotAllowed))};
  answer_.written += static_cast<int64_t>(bytes.size());
  if (answer_.announced != -1 && answer_.written > answer_.announced)
    return WriteResult{0, Error(std::string(kErrContentLength))};
  return buffered_write(bytes);
}

WriteResult Envelope::write_file(int fd, int64_t offset, int64_t len) {
  if (answer_.status == 0) write_header(200);
  if (len <= 0) return {};
  if (!body_allowed_for_status(answer_.status)) return WriteResult{0, Error(std::string(kErrBodyNotAllowed))};
  if (answer_.announced != -1 && answer_.written + len > answer_.announced) {
    answer_.written += len;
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
  const HeaderFacts& facts = snapshot_.facts();
  if (len > static_cast<int64_t>(room) && (facts.content_type || facts.content_encoding || facts.transfer_encoding))
    room = 0;
  while (len > 0 && room > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(len, static_cast<int64_t>(room)));
    ssize_t r = ::pread(fd, body_ + body_len_, want, offset);
    if (r <= 0) return short_read(r);
    body_len_ += static_cast<size_t>(r);
    answer_.written += r;
    total += static_cast<size_t>(r);
    offset += r;
    len -= r;
    room -= static_cast<size_t>(r);
  }
  if (len == 0) return WriteResult{total, {}};
  if (!flush_body_buffer()) return failed(total);
  if (!answer_.head_sent) write_head({});
  if (!answer_.chunked && !asked_.head) {
    if (!wire_->flush()) return failed(total);
    WriteResult r = wire_->send_file(fd, offset, len);
    answer_.written += static_cast<int64_t>(r.n);
    r.n += total;
    return r;
  }
  // Chunked or dropped: through the buffer in pieces.
  char piece[kFilePiece];
  while (len > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(len, static_cast<int64_t>(sizeof piece)));
    ssize_t r = ::pread(fd, piece, want, offset);
    if (r <= 0) return short_read(r);
    answer_.written += r;
    WriteResult w = buffered_write(std::string_view(piece, static_cast<size_t>(r)));
    total += w.n;
    if (w.err) return WriteResult{total, w.err};
    offset += r;
    len -= r;
  }
  return WriteResult{total, {}};
}

void Envelope::finish() {
  answer_.handler_done = true;
  if (answer_.status == 0) write_header(200);
  flush_body_buffer();
  if (!answer_.head_sent) write_head({});
  if (answer_.chunked) wire_->append("0\r\n\r\n");
  wire_->flush();
  wire_->close_body();
}

bool Envelope::reusable(bool body_given_up) const {
  if (answer_.close_after) return false;
  if (!asked_.head && answer_.announced != -1 && body_allowed_for_status(answer_.status) &&
      answer_.announced != answer_.written)
    return false;
  if (wire_->write_error()) return false;
  return !body_given_up;
}

}  // namespace sorvel::http::detail
