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
#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace sorvel::detail {

namespace {

constexpr size_t kRecords = 4;

// The program counters of one throw. Every frame of the stack is kept; the
// room grows with malloc and realloc, never by throwing (this runs inside a
// throw), and when no more memory can be had the frames so far stand.
class PcList {
 public:
  PcList() = default;
  PcList(const PcList&) = delete;
  PcList& operator=(const PcList&) = delete;
  ~PcList() { std::free(pcs_); }

  void clear() { count_ = 0; }
  bool push(uintptr_t pc) {
    if (count_ == room_ && !grow()) return false;
    pcs_[count_++] = pc;
    return true;
  }
  std::span<const uintptr_t> view() const { return {pcs_, count_}; }

 private:
  bool grow() {
    size_t room = room_ == 0 ? 64 : room_ * 2;
    void* p = std::realloc(pcs_, room * sizeof(uintptr_t));
    if (p == nullptr) return false;
    pcs_ = static_cast<uintptr_t*>(p);
    room_ = room;
    return true;
  }

  uintptr_t* pcs_ = nullptr;
  size_t count_ = 0;
  size_t room_ = 0;
};

struct ThrowRecord {
  const void* object = nullptr;
  PcList pcs;
};

thread_local ThrowRecord t_records[kRecords];
thread_local size_t t_next = 0;

struct Walk {
  ThrowRecord* rec;
  uintptr_t thrower;  // the return address into the function that threw
  bool started;
  uintptr_t cfa;  // the last frame's canonical frame address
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
  } else if (_Unwind_GetCFA(ctx) <= w->cfa) {
    // Each caller's frame lies above its callee's; a walk that stops rising
    // has left the stack and would go round.
    return _URC_END_OF_STACK;
  }
  w->cfa = _Unwind_GetCFA(ctx);
  // A return address points after the call; the call's own line is one byte back.
  return w->rec->pcs.push(before ? ip : ip - 1) ? _URC_NO_REASON : _URC_END_OF_STACK;
}

__attribute__((noinline)) void record(void* object, uintptr_t thrower) {
  ThrowRecord& rec = t_records[t_next];
  t_next = (t_next + 1) % kRecords;
  rec.object = object;
  rec.pcs.clear();
  Walk w{&rec, thrower, false, 0};
  _Unwind_Backtrace(collect, &w);
  if (!w.started) rec.pcs.clear();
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
    if (rec.object == obj) return rec.pcs.view();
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
