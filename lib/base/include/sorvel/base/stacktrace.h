// Call stacks captured at the moment an exception is thrown (not when it is
// caught), symbolised from the binary's debug information.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sorvel {

struct StackFrame {
  std::string file;      // source file path, "" when unknown
  int line = 0;          // 0 when unknown
  uintptr_t address = 0;
  std::string function;  // full function name, "" when unknown
};

// Frames (innermost first) captured when the exception now being handled was
// thrown on this thread; empty outside a catch block or when none was captured.
std::vector<StackFrame> current_exception_frames();

// "file:line (0xaddr)\n" per frame, cut at max_bytes.
std::string format_frames_plain(const std::vector<StackFrame>& frames, size_t max_bytes);

}  // namespace sorvel
