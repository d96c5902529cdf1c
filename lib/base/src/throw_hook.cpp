// Records the call stack at the moment a C++ exception is thrown, so that a
// failure report shows where the failure was raised rather than where it was
// caught. The runtime's throw entry point is wrapped: the wrapper unwinds the
// current stack into a per-thread record keyed by the exception object, then
// hands over to the runtime's own entry point.
//
// Assumptions: an exception is caught on the thread (and fiber) that threw it
// before that fiber can yield, so a per-thread record is enough even though
// many fibers share a thread; a few recent records are kept so that throws
// made while handling an earlier exception (in destructors, in catch blocks)
// do not lose it. Under AddressSanitizer the next entry point found is the
// sanitizer's interceptor, which in turn calls the runtime's.
#include "throw_hook.h"

#include <dlfcn.h>
#include <unwind.h>

#include <cstddef>
#include <exception>
#include <typeinfo>

namespace sorvel::detail {

namespace {

constexpr size_t kMaxFrames = 64;
constexpr size_t kRecords = 4;

struct ThrowRecord {
  const void* object = nullptr;
  size_t count = 0;
  uintptr_t pcs[kMaxFrames];
};

thread_local ThrowRecord t_records[kRecords];
thread_local size_t t_next = 0;

struct Walk {
  ThrowRecord* rec;
  uintptr_t thrower;  // the return address into the function that threw
  bool started;
};

_Unwind_Reason_Code collect(_Unwind_Context* ctx, void* arg) {
  auto* w = static_cast<Walk*>(arg);
  int before = 0;
  uintptr_t ip = _Unwind_GetIPInfo(ctx, &before);
  if (ip == 0) return _URC_END_OF_STACK;
  // The frames of the hook itself are left out: the record starts at the
  // frame the hook returns into.
  if (!w->started) {
    if (ip != w->thrower) return _URC_NO_REASON;
    w->started = true;
  }
  // A return address points after the call; the call's own line is one byte back.
  w->rec->pcs[w->rec->count++] = before ? ip : ip - 1;
  return w->rec->count == kMaxFrames ? _URC_END_OF_STACK : _URC_NO_REASON;
}

__attribute__((noinline)) void record(void* object, uintptr_t thrower) {
  ThrowRecord& rec = t_records[t_next];
  t_next = (t_next + 1) % kRecords;
  rec.object = object;
  rec.count = 0;
  Walk w{&rec, thrower, false};
  _Unwind_Backtrace(collect, &w);
  if (!w.started) rec.count = 0;
}

}  // namespace

using ThrowFn = void (*)(void*, std::type_info*, void (*)(void*));

ThrowFn next_throw() {
  static ThrowFn fn = reinterpret_cast<ThrowFn>(dlsym(RTLD_NEXT, "__cxa_throw"));
  return fn;
}

std::span<const uintptr_t> thrown_stack(const void* obj) {
  if (obj == nullptr) return {};
  // Newest first: an object address may be reused by a later exception.
  for (size_t i = 1; i <= kRecords; ++i) {
    const ThrowRecord& rec = t_records[(t_next + kRecords - i) % kRecords];
    if (rec.object == obj) return {rec.pcs, rec.count};
  }
  return {};
}

}  // namespace sorvel::detail

extern "C" [[noreturn]] void __cxa_throw(void* object, std::type_info* type, void (*destructor)(void*)) {
  sorvel::detail::record(object, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
  sorvel::detail::ThrowFn next = sorvel::detail::next_throw();
  // Without the runtime's entry point (a fully static link) nothing can throw.
  if (next == nullptr) std::terminate();
  next(object, type, destructor);
  __builtin_unreachable();
}
