/*
 * Workers and the serving thread take turns through one mutex: fail records an errno and closes
 * the gate, wait hands it over, and open starts the next round.
 */
#include "accept_gate.h"

namespace sorvel::http::detail {

void AcceptGate::fail(int err) {
  {
    std::lock_guard lock(mutex_);
    if (!open_.load(std::memory_order_relaxed)) return;
    open_.store(false, std::memory_order_release);
    failure_ = err;
  }
  changed_.notify_one();
}

int AcceptGate::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopped_ || failure_ != 0; });
  open_.store(false, std::memory_order_release);
  return stopped_ ? 0 : failure_;
}

void AcceptGate::open() {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  // Cleared first, or the next wait would return the old errno at once.
  failure_ = 0;
  open_.store(true, std::memory_order_release);
}

void AcceptGate::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    open_.store(false, std::memory_order_release);
  }
  changed_.notify_one();
}

}  // namespace sorvel::http::detail
