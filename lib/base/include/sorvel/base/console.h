// The process's console: the two console streams (each line handed over in
// one write, never interleaved, result ignored) and the debug line, which
// only debug mode writes (mode.h).
#pragma once

#include <string>
#include <string_view>

#include "sorvel/base/mode.h"

namespace sorvel {

inline constexpr std::string_view kDebugTag = "[debug] ";

// Writes the text to standard output / standard error in one piece (a lock per
// stream keeps lines whole; a failed write is dropped).
void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

// Lets tests capture what would go to a stream. nullptr restores the fd.
void capture_stdout_for_testing(std::string* sink);
void capture_stderr_for_testing(std::string* sink);

// Debug line: in debug mode only, kDebugTag + text (+ "\n" when the format,
// before its values were filled in, did not end with a newline), one write to
// standard output.
void debug_line(std::string_view text, bool format_ends_with_newline);
// printf-style helper for debug_line.
void debugf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace sorvel
