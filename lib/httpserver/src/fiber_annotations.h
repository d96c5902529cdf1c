// Tells the sanitizers about fiber switches, so that they follow each
// connection's stack (ThreadSanitizer: which fiber runs; AddressSanitizer:
// which stack is in use, so that a throw on a fiber stack clears its shadow);
// no code at all in other builds.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace sorvel::http::detail::fiber_annotations {

#if defined(__SANITIZE_THREAD__)
inline void* create() { return __tsan_create_fiber(0); }
inline void* current() { return __tsan_get_current_fiber(); }
inline void switch_to(void* fiber) { __tsan_switch_to_fiber(fiber, 0); }
inline void destroy(void* fiber) { __tsan_destroy_fiber(fiber); }
#else
inline void* create() { return nullptr; }
inline void* current() { return nullptr; }
inline void switch_to(void*) {}
inline void destroy(void*) {}
#endif

// Before switching to the stack [bottom, bottom + size); *save keeps the
// leaving side's fake stack (nullptr save: the leaving fiber ends).
#if defined(__SANITIZE_ADDRESS__)
inline void start_stack(void** save, const void* bottom, size_t size) {
  __sanitizer_start_switch_fiber(save, bottom, size);
}
// Right after a switch: restores save and reports the stack that was left.
inline void finish_stack(void* save, const void** old_bottom, size_t* old_size) {
  __sanitizer_finish_switch_fiber(save, old_bottom, old_size);
}
#else
inline void start_stack(void**, const void*, size_t) {}
inline void finish_stack(void*, const void**, size_t*) {}
#endif

}  // namespace sorvel::http::detail::fiber_annotations
