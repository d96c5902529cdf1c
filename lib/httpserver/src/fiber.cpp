#include "fiber.h"

#include "fiber_annotations.h"
#include "server_limits.h"

namespace sorvel::http::detail {

boost::context::stack_context Fiber::BorrowedStack::allocate() {
  boost::context::stack_context sc;
  sc.size = map->size() - kGuardSize;
  sc.sp = map->data() + map->size();
  return sc;
}

void Fiber::prepare(Mapping& stack) {
  stack_ = &stack;
  tsan_fiber_ = fiber_annotations::create();
}

void Fiber::entered(boost::context::fiber&& caller) {
  fiber_annotations::finish_stack(nullptr, &asan_caller_bottom_, &asan_caller_size_);
  caller_ = std::move(caller);
}

boost::context::fiber Fiber::leave() {
  fiber_annotations::switch_to(tsan_caller_);
  fiber_annotations::start_stack(nullptr, asan_caller_bottom_, asan_caller_size_);
  return std::move(caller_);
}

void Fiber::switching_in(void** fake) {
  tsan_caller_ = fiber_annotations::current();
  fiber_annotations::switch_to(tsan_fiber_);
  fiber_annotations::start_stack(fake, stack_->data() + kGuardSize, stack_->size() - kGuardSize);
}

void Fiber::resume() {
  void* fake = nullptr;
  switching_in(&fake);
  fiber_ = std::move(fiber_).resume();
  fiber_annotations::finish_stack(fake, nullptr, nullptr);
  if (!fiber_) ended();
}

void Fiber::park() {
  fiber_annotations::switch_to(tsan_caller_);
  void* fake = nullptr;
  fiber_annotations::start_stack(&fake, asan_caller_bottom_, asan_caller_size_);
  caller_ = std::move(caller_).resume();
  fiber_annotations::finish_stack(fake, &asan_caller_bottom_, &asan_caller_size_);
}

void Fiber::unwind() {
  if (!fiber_) return;
  void* fake = nullptr;
  switching_in(&fake);
  fiber_ = {};
  fiber_annotations::finish_stack(fake, nullptr, nullptr);
  fiber_annotations::switch_to(tsan_caller_);
  ended();
}

void Fiber::ended() {
  fiber_annotations::destroy(tsan_fiber_);
  tsan_fiber_ = nullptr;
}

}  // namespace sorvel::http::detail
