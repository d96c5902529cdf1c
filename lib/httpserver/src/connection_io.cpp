// The connection's socket work: reads into the input buffer, the output
// buffer, file sends, and the request body that nobody reads.
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "connection.h"
#include "loop.h"
#include "server_limits.h"
#include "sorvel/base/plain_syscalls.h"

namespace sorvel::http::detail {

void Connection::wait_writable() {
  // Cleared before parking, so that only a new event resumes the write. The watch is requested
  // once and then stays for the connection's life.
  writable_ = false;
  if (!out_watched_) {
    out_watched_ = true;
    loop_.watch_writable(this);  // reports at once when the socket already has room
  }
  park(Wait::write);
}

Connection::Read Connection::read_input(size_t max, bool may_idle, size_t* got) {
  InputBuffer& in = working_set_->in;
  if (in.room() < max) in.compact_to(std::min(in.start, head_end_));
  max = std::min(max, in.room());
  for (;;) {
    if (!readable_) {
      if (may_idle && in.size() == 0) return Read::idle;
      park(Wait::read);
      continue;
    }
    ssize_t n = plain::recv(fd_, in.data() + in.end, max, 0);
    if (n > 0) {
      // A short read emptied the socket; the next bytes raise a new event.
      if (static_cast<size_t>(n) < max && !peer_closed_) readable_ = false;
      in.end += static_cast<size_t>(n);
      if (got) *got = static_cast<size_t>(n);
      note_bytes(static_cast<size_t>(n));
      return Read::data;
    }
    if (n == 0) return Read::eof;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      readable_ = false;
      continue;
    }
    return Read::error;
  }
}

void Connection::set_write_failed(int err) {
  write_error_ = Error::net("write", "tcp", peer_.view(), Error::syscall("write", err));
}

// Sends p (and then extra) whole, waiting while the socket is full.
bool Connection::write_all(const char* p, size_t n, std::string_view extra) {
  if (write_error_) return false;
  iovec iov[2] = {{const_cast<char*>(p), n}, {const_cast<char*>(extra.data()), extra.size()}};
  int first = 0;
  while (first < 2) {
    if (iov[first].iov_len == 0) {
      ++first;
      continue;
    }
    msghdr msg{};
    msg.msg_iov = &iov[first];
    msg.msg_iovlen = static_cast<size_t>(2 - first);
    ssize_t w = plain::sendmsg(fd_, &msg, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        wait_writable();
        continue;
      }
      set_write_failed(errno);
      return false;
    }
    size_t left = static_cast<size_t>(w);
    while (first < 2 && left >= iov[first].iov_len) {
      left -= iov[first].iov_len;
      iov[first].iov_len = 0;
      ++first;
    }
    if (first < 2) {
      iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
      iov[first].iov_len -= left;
    }
  }
  note_bytes(n + extra.size());
  return true;
}

bool Connection::append(std::string_view bytes) {
  if (write_error_) return false;
  WorkingSet& w = *working_set_;
  if (w.out_len + bytes.size() <= kOutputBuffer) {
    std::memcpy(w.out + w.out_len, bytes.data(), bytes.size());
    w.out_len += bytes.size();
    return true;
  }
  size_t n = w.out_len;
  w.out_len = 0;
  return write_all(w.out, n, bytes);
}

bool Connection::flush() {
  if (write_error_) return false;
  WorkingSet& w = *working_set_;
  size_t n = w.out_len;
  w.out_len = 0;
  return n == 0 || write_all(w.out, n);
}

bool Connection::send(std::string_view first, std::string_view second) {
  if (write_error_) return false;
  if (working_set_->out_len != 0) return append(first) && append(second) && flush();
  return write_all(first.data(), first.size(), second);
}

WriteResult Connection::send_file(int file, int64_t offset, int64_t len) {
  size_t sent = 0;
  off_t off = offset;
  while (len > 0) {
    if (write_error_) return WriteResult{sent, write_error_};
    ssize_t n = ::sendfile(fd_, file, &off, static_cast<size_t>(std::min<int64_t>(len, 1 << 30)));
    if (n > 0) {
      sent += static_cast<size_t>(n);
      len -= n;
      note_bytes(static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return WriteResult{sent, Error("unexpected EOF")};
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      wait_writable();
      continue;
    }
    set_write_failed(errno);
  }
  return WriteResult{sent, {}};
}

std::string_view Connection::date() { return loop_.date(); }

int64_t Connection::body_unread() const { return working_set_->body.unread(); }

bool Connection::body_done() const { return working_set_->body.done(); }

Discarded Connection::discard_body(int64_t limit) {
  Discarded d;
  RequestBody& body = working_set_->body;
  InputBuffer& in = working_set_->in;
  while (d.n < limit) {
    if (body.done()) return d;
    std::span<char> untaken = in.untaken();
    RequestBody::Taken t = body.take(std::string_view(untaken.data(), untaken.size()), limit - d.n);
    in.start += t.consumed;
    d.n += t.data;
    if (t.failed) {
      d.end = Discarded::End::error;
      return d;
    }
    if (t.consumed > 0) continue;
    // Room after the head is reused once the bytes there are taken.
    if (in.size() == 0) in.rewind_to(head_end_);
    Read r = read_input(kReadChunk, false);
    if (r != Read::data) {
      d.end = Discarded::End::error;
      return d;
    }
  }
  d.end = Discarded::End::limit;
  return d;
}

void Connection::close_body() {
  RequestBody& body = working_set_->body;
  if (!body.close() || body.done()) return;
  if (!body.chunked() && working_set_->req.close) return;  // closing next: no point in reading it
  // The answer already gave up on a body at the limit: nothing more is read,
  // the connection ends with a lingering close.
  if (working_set_->env.request_body_given_up()) {
    body.give_up();
    return;
  }
  if (!body.chunked() && body.unread() > kDroppedBodyLimit) {
    body.give_up();
    return;
  }
  Discarded d = discard_body(kDroppedBodyLimit);
  if (d.n == kDroppedBodyLimit) body.give_up();
}

}  // namespace sorvel::http::detail
