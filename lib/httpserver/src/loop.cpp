#include "loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "accept_gate.h"
#include "connection.h"
#include "sorvel/base/plain_syscalls.h"

namespace sorvel::http::detail {

namespace {

constexpr int64_t kLingerMs = 500;
constexpr int kMaxEvents = 256;

int64_t now_ms() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

Loop::Loop(Handler& handler, AcceptGate& gate, int listen_fd) : handler_(handler), gate_(gate), listen_fd_(listen_fd) {}

Error Loop::open() {
  epfd_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epfd_ < 0) return Error::syscall("epoll_create1", errno);
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_ < 0) return Error::syscall("eventfd", errno);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.ptr = nullptr;  // the loop's own events: nullptr the wake-up, this the listening socket
  if (::epoll_ctl(epfd_, EPOLL_CTL_ADD, wake_, &ev) != 0) return Error::syscall("epoll_ctl", errno);
  return {};
}

Loop::~Loop() {
  while (first_) {
    Connection* c = first_;
    detach(c);
    std::unique_ptr<Connection> gone(c);
  }
  if (wake_ >= 0) ::close(wake_);
  if (epfd_ >= 0) ::close(epfd_);
}

Error Loop::arm() {
  epoll_event ev{};
  // Level-triggered: what one wake-up leaves pending is reported again.
  ev.events = EPOLLIN | EPOLLEXCLUSIVE;
  ev.data.ptr = this;
  if (::epoll_ctl(epfd_, EPOLL_CTL_ADD, listen_fd_, &ev) != 0) return Error::syscall("epoll_ctl", errno);
  return {};
}

void Loop::disarm() {
  ::epoll_ctl(epfd_, EPOLL_CTL_DEL, listen_fd_, nullptr);
  std::lock_guard wait_out(accepting_);
}

void Loop::accept_ready() {
  std::lock_guard hold(accepting_);
  if (!gate_.is_open()) return;
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK) gate_.fail(errno);
    return;
  }
  Loop& to = lighter_loop();
  auto conn = std::make_unique<Connection>(to, fd, peer);
  Connection* c = conn.get();
  // When the loop cannot watch it, the connection object closes the socket.
  // Another loop attaches it at its first event.
  if (to.adopt(std::move(conn)) && &to == this) attach(c);
}

Loop& Loop::lighter_loop() {
  // A burst of connections wakes whichever loops wait first, often the same
  // one again and again; kept, they would leave the other loops idle.
  Loop* to = this;
  int fewest = load_.connections.load(std::memory_order_relaxed) - 1;
  for (const std::unique_ptr<Loop>& l : siblings_) {
    if (l.get() == this || !l->load_.waiting.load(std::memory_order_relaxed)) continue;
    int n = l->load_.connections.load(std::memory_order_relaxed);
    if (n < fewest) {
      fewest = n;
      to = l.get();
    }
  }
  return *to;
}

bool Loop::adopt(std::unique_ptr<Connection> conn) {
  epoll_event ev{};
  // Writability is watched only once a write had to wait (Connection::wait_writable).
  ev.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
  ev.data.ptr = conn.get();
  // On failure conn still owns the object and deletes it on return. After success the loop's
  // thread may already be using it, so it is not touched here again.
  if (::epoll_ctl(epfd_, EPOLL_CTL_ADD, conn->fd(), &ev) != 0) return false;
  // From here on the loop's thread owns it; it joins the list at its first event.
  conn.release();
  return true;
}

bool Loop::watch_writable(Connection* c) {
  epoll_event ev{};
  // The new mask replaces the old one, so the read flags are repeated. The change also reports a
  // socket that is already writable, so that edge is not lost.
  ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
  ev.data.ptr = c;
  return ::epoll_ctl(epfd_, EPOLL_CTL_MOD, c->fd(), &ev) == 0;
}

void Loop::attach(Connection* c) {
  c->prev = nullptr;
  c->next = first_;
  if (first_) first_->prev = c;
  first_ = c;
}

void Loop::detach(Connection* c) {
  if (c->prev) {
    // Without a prev, c is either the head or not in the list; comparing with first_ tells which.
    c->prev->next = c->next;
  } else if (first_ == c) {
    first_ = c->next;
  }
  if (c->next) c->next->prev = c->prev;
  c->prev = c->next = nullptr;
}

void Loop::stop() {
  uint64_t one = 1;
  ssize_t n = ::write(wake_, &one, sizeof one);
  (void)n;
}

void Loop::run() {
  epoll_event events[kMaxEvents];
  while (!stopping_) {
    // Connections that gave up their turn run again after what this poll
    // reports (new connections included); those that give it up meanwhile
    // wait for the next poll.
    turns_.swap(deferred_);
    int timeout = -1;
    if (!lingering_.empty())
      timeout = static_cast<int>(std::max<int64_t>(0, lingering_.front().deadline_ms - now_ms()));
    if (!turns_.empty()) timeout = 0;
    load_.waiting.store(true, std::memory_order_relaxed);
    int n = plain::epoll_wait(epfd_, events, kMaxEvents, timeout);
    load_.waiting.store(false, std::memory_order_relaxed);
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      void* tag = events[i].data.ptr;
      if (tag == nullptr) {
        stopping_ = true;
        continue;
      }
      if (tag == this) {
        accept_ready();
        continue;
      }
      auto* c = static_cast<Connection*>(tag);
      if (c->prev == nullptr && c->next == nullptr && first_ != c) attach(c);
      c->on_event(events[i].events);
    }
    if (!lingering_.empty()) expire_lingers();
    for (Connection* c : turns_) c->take_turn();
    turns_.clear();
  }
}

std::unique_ptr<WorkingSet> Loop::borrow_working_set() {
  if (free_.empty()) {
    try {
      return std::make_unique<WorkingSet>();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  std::unique_ptr<WorkingSet> w = std::move(free_.back());
  free_.pop_back();
  return w;
}

void Loop::return_working_set(std::unique_ptr<WorkingSet> w) {
  if (free_.size() >= kPooledWorkingSets) return;
  w->recycle();
  free_.push_back(std::move(w));
}

std::string_view Loop::date() {
  timespec ts;
  ::clock_gettime(CLOCK_REALTIME_COARSE, &ts);
  // The text is formatted only when the coarse second changes. The returned view shows date_,
  // which a later call overwrites.
  if (ts.tv_sec != date_second_) {
    ::clock_gettime(CLOCK_REALTIME, &ts);
    date_second_ = ts.tv_sec;
    format_http_date(ts.tv_sec, date_);
  }
  return std::string_view(date_, kHttpDateLen);
}

// The delay is the same for all, so appending keeps the earliest deadline in front.
void Loop::linger(Connection* c) { lingering_.push_back(Lingering{now_ms() + kLingerMs, c}); }

void Loop::expire_lingers() {
  int64_t now = now_ms();
  while (!lingering_.empty() && lingering_.front().deadline_ms <= now) {
    Connection* c = lingering_.front().conn;
    lingering_.pop_front();
    c->end_linger();
  }
}

}  // namespace sorvel::http::detail
