// The lock of a console stream: lines that each go out in one write share it,
// a line that takes several writes holds it alone. Sharing touches only a
// counter of the thread's own (threads are spread over a few padded slots)
// and reads a flag, so threads that write lines at once pass no cache line
// around; holding it alone waits until no line is being written.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace sorvel {

class StreamLock {
 public:
  // Shared use, for one write (std::shared_lock).
  void lock_shared();
  void unlock_shared();
  // Sole use (std::unique_lock).
  void lock();
  void unlock();

 private:
  static constexpr size_t kSlots = 16;
  struct alignas(64) Slot {
    std::atomic<uint32_t> writers{0};
  };
  Slot& slot();

  std::array<Slot, kSlots> slots_;
  alignas(64) std::atomic<bool> sole_{false};
  std::mutex sole_mu_;  // held by the sole user; shared users that meet it wait here
};

}  // namespace sorvel
