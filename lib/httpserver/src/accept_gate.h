// Whether the worker loops may accept from the listening socket, and the
// hand-over of a failed accept from the loop that met it to the serving
// thread, which waits it out (the back-off) or ends serving.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace sorvel::http::detail {

class AcceptGate {
 public:
  // From a worker loop, before each accept.
  bool is_open() const { return open_.load(std::memory_order_acquire); }
  // From a worker loop whose accept failed (other than with nothing to
  // accept): closes the gate and wakes the serving thread. Only the first
  // failure after the gate opened counts; the others met the same cause.
  void fail(int err);

  // From the serving thread: waits until a loop's accept failed, and returns
  // its errno; 0 once stop() was called. The gate is closed then.
  int wait();
  // From the serving thread: the loops may accept again (unless stopped).
  void open();
  // From any thread: closes the gate for good and ends wait().
  void stop();

 private:
  std::atomic<bool> open_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  int failure_ = 0;
  bool stopped_ = false;
};

}  // namespace sorvel::http::detail
