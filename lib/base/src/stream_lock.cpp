#include "sorvel/base/stream_lock.h"

#include <thread>

namespace sorvel {

namespace {
std::atomic<size_t> g_next_slot{0};
}  // namespace

StreamLock::Slot& StreamLock::slot() {
  thread_local const size_t index = g_next_slot.fetch_add(1, std::memory_order_relaxed) % kSlots;
  return slots_[index];
}

// A shared user counts itself in before it looks at the flag and the sole
// user raises the flag before it looks at the counts (both in the single
// total order), so at least one of them sees the other.
void StreamLock::lock_shared() {
  Slot& s = slot();
  for (;;) {
    s.writers.fetch_add(1, std::memory_order_seq_cst);
    if (!sole_.load(std::memory_order_seq_cst)) return;
    s.writers.fetch_sub(1, std::memory_order_release);
    std::lock_guard wait(sole_mu_);  // until the sole user is done
  }
}

void StreamLock::unlock_shared() { slot().writers.fetch_sub(1, std::memory_order_release); }

void StreamLock::lock() {
  sole_mu_.lock();
  sole_.store(true, std::memory_order_seq_cst);
  for (Slot& s : slots_)
    while (s.writers.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

void StreamLock::unlock() {
  sole_.store(false, std::memory_order_release);
  sole_mu_.unlock();
}

}  // namespace sorvel
