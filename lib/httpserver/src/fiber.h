// A connection's fiber: a stackful task on a stack it borrows (its working
// set's mapping), started and resumed from the loop's stack, parked from its
// own, and unwound when it goes while parked; every switch is annotated for
// the sanitizers (fiber_annotations.h).
#pragma once

#include <boost/context/fiber.hpp>
#include <cstddef>
#include <memory>
#include <utility>

#include "buffers.h"

namespace sorvel::http::detail {

class Fiber {
 public:
  Fiber() = default;
  ~Fiber() { unwind(); }
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // From the loop: runs body on stack until body parks or returns. The stack
  // must outlive the fiber.
  template <typename Body>
  void start(Mapping& stack, Body body);
  // From the loop: runs the parked fiber until it parks again or returns.
  void resume();
  // From the fiber: back to the loop, until the loop resumes it.
  void park();
  // Started and not returned: it waits to be resumed.
  bool parked() const { return static_cast<bool>(fiber_); }
  // From the loop: a parked fiber unwinds its stack (each object on it is
  // destroyed) and is gone.
  void unwind();

 private:
  // The stack is the borrowed mapping; nothing is allocated or freed.
  struct BorrowedStack {
    Mapping* map;
    boost::context::stack_context allocate();
    void deallocate(boost::context::stack_context&) noexcept {}
  };

  void prepare(Mapping& stack);
  // From the loop, right before the switch onto the fiber's stack; *fake
  // keeps the loop's side for the address checker.
  void switching_in(void** fake);
  // The first and the last moment on the fiber's own stack.
  void entered(boost::context::fiber&& caller);
  boost::context::fiber leave();
  // After the switch that ended the fiber.
  void ended();

  boost::context::fiber fiber_;
  boost::context::fiber caller_;
  const Mapping* stack_ = nullptr;
  void* tsan_fiber_ = nullptr;                // the fiber, as the thread checker knows it
  void* tsan_caller_ = nullptr;               // the loop's own context that resumed it
  const void* asan_caller_bottom_ = nullptr;  // the loop's stack, for the address checker
  size_t asan_caller_size_ = 0;
};

template <typename Body>
void Fiber::start(Mapping& stack, Body body) {
  prepare(stack);
  fiber_ = boost::context::fiber(std::allocator_arg, BorrowedStack{&stack},
                                 [this, body = std::move(body)](boost::context::fiber&& caller) mutable {
                                   entered(std::move(caller));
                                   body();
                                   return leave();
                                 });
  resume();
}

}  // namespace sorvel::http::detail
