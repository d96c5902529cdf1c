// Tells ThreadSanitizer about fiber switches, so that it follows each
// connection's stack; no code at all in other builds.
#pragma once

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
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

}  // namespace sorvel::http::detail::fiber_annotations
