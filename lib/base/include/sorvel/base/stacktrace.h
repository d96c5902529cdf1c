// Call stacks captured at the moment an exception is thrown (not when it is
// caught), symbolised from the binary's debug information, and their text
// forms for failure reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvel {

struct StackFrame {
  std::string file;  // source file path, "" when unknown
  int line = 0;      // 0 when unknown
  uintptr_t address = 0;
  std::string function;  // full (demangled) function name, "" when unknown
};

// Frames (innermost first, from the function that threw out to the outermost
// frame of the thread's or fiber's stack, all of them) captured when the
// exception now being handled was thrown on this thread; empty outside a
// catch block or when none was captured. Inlined calls get frames of their own.
std::vector<StackFrame> current_exception_frames();

// Symbolises program counters (as recorded for a throw) into frames.
std::vector<StackFrame> symbolise(const std::vector<uintptr_t>& pcs);

// The failure report's stack lines: per frame "file:line (0xaddr)\n", then,
// when the file can be read, "\t<short function name>: <trimmed source line>\n"
// ("???" for a line outside the file). The file read last is kept for the
// frames that directly follow in the same file.
std::string format_stack_lines(const std::vector<StackFrame>& frames);

// The name after the last "/" and then after the first "."; "·" becomes ".";
// "???" for an empty name.
std::string short_function_name(std::string_view full);

// "file:line (0xaddr)\n" per frame, cut at max_bytes.
std::string format_frames_plain(const std::vector<StackFrame>& frames, size_t max_bytes);

}  // namespace sorvel
