// Internal: the program counters recorded by the throw hook.
#pragma once

#include <cstdint>
#include <span>

namespace sorvel::detail {

// The program counters (innermost first, starting with the function that
// threw) recorded when the exception object obj was thrown on this thread;
// empty when none was recorded or the record was overwritten since.
std::span<const uintptr_t> thrown_stack(const void* obj);

}  // namespace sorvel::detail
