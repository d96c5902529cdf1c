// The process's console: the mode chosen from SORVEL_MODE, the two console
// streams (each line handed over in one write, never interleaved, result
// ignored) and the debug line.
#pragma once

#include <string>
#include <string_view>

namespace sorvel {

enum class Mode { debug, release, test };

inline constexpr std::string_view kModeVariable = "SORVEL_MODE";
inline constexpr std::string_view kDebugTag = "[debug] ";

// Reads the mode variable once. Any value other than unset, "", "debug",
// "release" or "test" writes a message on standard error and exits with 2.
// Also sets SIGPIPE to be ignored so that writes to closed streams fail
// instead of ending the process.
void init_mode_or_exit();
Mode mode();
inline bool debug_mode() { return mode() == Mode::debug; }
// Selects the mode in code (before the router is created).
void set_mode(Mode m);
inline void set_mode_for_testing(Mode m) { set_mode(m); }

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

// printf into a std::string.
std::string strprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace sorvel
