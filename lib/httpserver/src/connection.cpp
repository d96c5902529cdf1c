#include "connection.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <exception>

#include "loop.h"
#include "server_limits.h"
#include "sorvel/base/failure.h"
#include "sorvel/base/logger.h"
#include "sorvel/base/stacktrace.h"
#include "sorvel/http/canned.h"
#include "sorvel/http/head_rules.h"
#include "sorvel/http/teardown.h"
#include "sorvel/http/tokens.h"

namespace sorvel::http::detail {

Connection::Connection(Loop& loop, int fd, const sockaddr_storage& peer)
    : loop_(loop), fd_(fd), peer_(peer, MappedV4::dotted) {
  loop_.connection_made();
}

Connection::~Connection() {
  // A fiber still parked (only when a loop stops) unwinds its stack here,
  // while the working set that holds the stack is still there.
  fiber_.unwind();
  if (working_set_) loop_.return_working_set(std::move(working_set_));
  if (fd_ >= 0) ::close(fd_);
  loop_.connection_gone();
}

void Connection::on_event(uint32_t events) {
  if (events & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP)) readable_ = true;
  // After the peer's close no further event comes: reads go on until they see it.
  if (events & (EPOLLHUP | EPOLLERR | EPOLLRDHUP)) peer_closed_ = true;
  if (events & (EPOLLOUT | EPOLLHUP | EPOLLERR)) writable_ = true;
  switch (state_) {
    case State::idle:
      if (!readable_) return;
      start_fiber();
      break;
    case State::active:
      if ((wait_ == Wait::read && readable_) || (wait_ == Wait::write && writable_)) fiber_.resume();
      break;
    case State::lingering:
    case State::closed:
      return;
  }
  after_fiber();
}

void Connection::start_fiber() {
  working_set_ = loop_.borrow_working_set();
  if (!working_set_) {
    // No room for its working set: this connection ends at once, without a
    // word; the loop's other connections go on.
    state_ = State::closed;
    return;
  }
  state_ = State::active;
  fiber_.start(working_set_->stack, [this] { run(); });
}

void Connection::park(Wait w) {
  answers_since_wait_ = 0;
  bytes_since_wait_ = 0;
  wait_ = w;
  fiber_.park();
  wait_ = Wait::none;
}

// Back on the loop's stack: once the fiber is over, its resources go back to
// the pool and the connection idles, lingers or goes away.
void Connection::after_fiber() {
  if (fiber_.parked()) return;
  if (working_set_) {
    loop_.return_working_set(std::move(working_set_));
  }
  if (state_ == State::lingering) {
    loop_.linger(this);
  } else if (state_ == State::closed) {
    loop_.detach(this);
    std::unique_ptr<Connection> gone(this);  // the loop owns its connections through its list
  }
}

// Must run on the fiber, because flush may park. It only records the outcome; after_fiber carries
// it out once the fiber is over.
void Connection::end(bool lingering) {
  flush();
  // Shutting down just the sending side lets the answer end while the client may still be sending.
  // Closing with unread input can reset the connection and cost the client the answer.
  if (lingering) {
    ::shutdown(fd_, SHUT_WR);
    state_ = State::lingering;
  } else {
    state_ = State::closed;
  }
}

void Connection::yield_turn() {
  // Queued before parking, since nothing on this fiber runs until the loop calls take_turn.
  loop_.defer(this);
  park(Wait::turn);
}

void Connection::note_bytes(size_t n) {
  bytes_since_wait_ += n;
  if (bytes_since_wait_ >= kBytesPerTurn) yield_turn();
}

void Connection::take_turn() {
  if (wait_ != Wait::turn) return;
  fiber_.resume();
  after_fiber();
}

void Connection::end_linger() {
  state_ = State::closed;
  loop_.detach(this);
  std::unique_ptr<Connection> gone(this);
}

void Connection::run() {
  try {
    while (serve_one()) {
    }
  } catch (...) {
    if (handling_task_teardown()) throw;
    end_after_panic(current_exception_text().value_or("unknown exception"));
  }
}

void Connection::end_after_panic(std::string_view what) {
  std::string trace = format_frames_plain(current_exception_frames(), kPanicTraceLimit);
  const std::string_view peer = peer_.view();
  logf("http: panic serving %.*s: %.*s\n%s", static_cast<int>(peer.size()), peer.data(), static_cast<int>(what.size()),
       what.data(), trace.c_str());
  // What reached the output buffer goes out; the rest of the answer is lost.
  end(false);
}

bool Connection::serve_one() {
  WorkingSet& w = *working_set_;
  if (served_any_ && !await_next_head(w.in)) return false;
  HeadMeaning meaning;
  if (!read_head(w, meaning)) return false;
  accept_head(w, meaning);
  if (!answer(w.req, w.env)) return false;

  if (!w.env.reusable(w.body.given_up())) {
    end(w.env.request_body_given_up() || w.body.given_up());
    return false;
  }
  head_end_ = 0;
  if (w.in.size() == 0) w.in.rewind_to(0);
  // A client that keeps pipelining must not keep the loop to itself.
  if (++answers_since_wait_ >= kRequestsPerTurn) yield_turn();
  return true;
}

bool Connection::await_next_head(InputBuffer& in) {
  while (in.size() < kNextHeadStart) {
    Read r = read_input(kReadChunk, true);
    if (r == Read::idle) {
      state_ = State::idle;
      return false;
    }
    if (r != Read::data) {
      end(false);
      return false;
    }
  }
  return true;
}

bool Connection::read_head(WorkingSet& w, HeadMeaning& meaning) {
  InputBuffer& in = w.in;
  in.compact_to(0);
  Request& req = w.req;
  clear_request(req);
  req.peer_addr = peer_.view();
  w.parser.reset(after_post_);
  size_t limit = kHeadReadLimit;
  bool eof = false;
  HeadStatus st;
  for (;;) {
    st = w.parser.feed(in.untaken(), eof, req);
    if (st != HeadStatus::need_more) break;
    if (limit == 0) return refuse(HeadError::too_large);
    size_t got = 0;
    Read r = read_input(std::min(limit, kReadChunk), !served_any_ && in.size() == 0, &got);
    if (r == Read::idle) {
      state_ = State::idle;
      return false;
    }
    if (r == Read::error) {
      end(false);
      return false;
    }
    if (r == Read::eof) eof = true;
    limit -= got;
  }
  if (st == HeadStatus::closed) {
    end(false);
    return false;
  }
  if (st == HeadStatus::failed) return refuse(head_error(w.parser.fault()));
  meaning = interpret_head(req);
  if (meaning.fault != HeadFault::none) return refuse(head_error(meaning.fault));
  return true;
}

void Connection::accept_head(WorkingSet& w, const HeadMeaning& meaning) {
  served_any_ = true;
  w.in.start += w.parser.length();
  head_end_ = w.in.start;
  after_post_ = w.req.method == "POST";
  w.body.start(meaning.body, w.req.content_length);
  write_error_ = Error();
  w.out_len = 0;
}

bool Connection::refuse(HeadError e) {
  std::string_view reply = canned_reply(e);
  write_all(reply.data(), reply.size());
  end(e == HeadError::too_large);
  return false;
}

bool Connection::answer(Request& req, Envelope& env) {
  const std::string_view* expect = req.header.get("Expect");
  bool expecting = false;
  if (expect && has_token(*expect, "100-continue")) {
    expecting = req.at_least_11() && req.content_length != 0;
  } else if (expect && !expect->empty()) {
    env.begin(*this, req, false);
    env.header().set("Connection", "close");
    env.write_header(417);
    env.finish();
    end(false);
    return false;
  }
  env.begin(*this, req, expecting);
  if (req.method == "OPTIONS" && req.target == "*") {
    env.header().set("Content-Length", "0");
    if (req.content_length != 0) {
      Discarded d = discard_body(kOptionsBodyLimit + 1);
      if (d.end == Discarded::End::limit) env.give_up_request_body();
    }
  } else {
    loop_.handler().serve(req, env);
  }
  env.finish();
  return true;
}

}  // namespace sorvel::http::detail
