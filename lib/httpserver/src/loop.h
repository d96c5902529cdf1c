// A worker loop: one thread, one epoll set, the connections it accepts or is
// handed, the pools of working resources they borrow while busy, the
// lingering closes and the date of the current second.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "sorvel/base/clock.h"
#include "sorvel/base/error.h"
#include "sorvel/http/handler.h"
#include "working_set.h"

namespace sorvel::http::detail {

class AcceptGate;
class Connection;

class Loop {
 public:
  // Accepts from listen_fd (non-blocking) while armed and the gate is open.
  Loop(Handler& handler, AcceptGate& gate, int listen_fd);
  ~Loop();
  // Sets up the epoll set and its wake-up event, before run(); the system
  // call's error when the process or the system has no descriptor to spare.
  Error open();
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // Runs until stop(); on its own thread.
  void run();
  // From any thread.
  void stop();
  // From the serving thread: the listening socket joins the epoll set (one
  // loop woken per pending connection), or leaves it; disarm returns once
  // the loop is out of any accept it was in.
  Error arm();
  void disarm();
  // From any thread: the loop takes the connection over.
  bool adopt(std::unique_ptr<Connection> conn);
  // Before the loops run: the loops (this one among them) that share the
  // listening socket, among which a loop's accepted connections are spread.
  void share_with(std::span<const std::unique_ptr<Loop>> loops) { siblings_ = loops; }
  // From the connection's constructor (any thread) and destructor: the
  // connections that belong to this loop.
  void connection_made() { load_.connections.fetch_add(1, std::memory_order_relaxed); }
  void connection_gone() { load_.connections.fetch_sub(1, std::memory_order_relaxed); }

  Handler& handler() { return handler_; }
  // A pooled working set, else a new one; nullptr when the system has no
  // memory or mapping to spare for it.
  std::unique_ptr<WorkingSet> borrow_working_set();
  void return_working_set(std::unique_ptr<WorkingSet> w);
  std::string_view date();
  // The connection's sending side is shut; it is closed 500 ms from now.
  void linger(Connection* c);
  // c runs again after the loop has polled once more and run what that reported.
  void defer(Connection* c) { deferred_.push_back(c); }
  // Adds writability to what the loop reports for c (from then on).
  bool watch_writable(Connection* c);
  void attach(Connection* c);
  void detach(Connection* c);

 private:
  void expire_lingers();
  // The listening socket is ready: accepts one connection while the gate is
  // open. More pending ones are reported again by the next poll, with the
  // loop's other events, so new connections never keep it from those it has
  // and no accept is spent on finding the queue empty.
  void accept_ready();
  // The loop an accepted connection goes to: this one, unless another loop
  // that waits for events holds at least two connections fewer.
  Loop& lighter_loop();

  Handler& handler_;
  AcceptGate& gate_;
  const int listen_fd_;
  std::mutex accepting_;  // held while accepting; disarm() passes through it
  std::span<const std::unique_ptr<Loop>> siblings_;
  // What the other loops read when they accept: the connections this loop
  // holds, and whether it is waiting for events. One cache line of its own.
  struct alignas(64) Load {
    std::atomic<int> connections{0};
    std::atomic<bool> waiting{false};
  } load_;
  int epfd_ = -1;
  int wake_ = -1;
  bool stopping_ = false;
  std::vector<std::unique_ptr<WorkingSet>> free_;
  struct Lingering {
    int64_t deadline_ms;
    Connection* conn;
  };
  std::deque<Lingering> lingering_;
  std::vector<Connection*> deferred_, turns_;
  Connection* first_ = nullptr;  // every connection this loop knows
  int64_t date_second_ = -1;
  char date_[kHttpDateLen];
};

}  // namespace sorvel::http::detail
