/*
 * Writes time-stamped lines to standard error: the printf-style function formats its arguments
 * into a string and hands that to the plain one, which adds the stamp and the line end.
 */
#include "sorvel/base/logger.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "sorvel/base/clock.h"
#include "sorvel/base/console.h"

namespace sorvel {

void log_line(std::string_view text) {
  std::string line = log_stamp(local_time(std::chrono::system_clock::now()));
  line.push_back(' ');
  line.append(text);
  if (text.empty() || text.back() != '\n') line.push_back('\n');
  write_stderr(line);  // the stream's lock keeps the line whole
}

void logf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char small[1024];
  // A va_list cannot be read twice, so the first pass uses a copy and ap stays fresh for the
  // second.
  va_list copy;
  va_copy(copy, ap);
  int n = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  std::string text;
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    text.assign(small, static_cast<size_t>(n));
  } else if (n >= 0) {
    // n leaves out the terminating null, so the buffer gets one byte more and then drops it.
    text.resize(static_cast<size_t>(n) + 1);
    vsnprintf(text.data(), text.size(), format, ap);
    text.resize(static_cast<size_t>(n));
  }
  va_end(ap);
  log_line(text);
}

}  // namespace sorvel
