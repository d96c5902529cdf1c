/*
 * Puts a local-time stamp before a message and sends the result to stderr in a single write_stderr
 * call.
 */
#include "sorvel/base/logger.h"

#include <cstdarg>
#include <string>

#include "sorvel/base/clock.h"
#include "sorvel/base/console.h"
#include "sorvel/base/format.h"

namespace sorvel {

void log_line(std::string_view text) {
  std::string line = log_stamp(local_time(std::chrono::system_clock::now()));
  line.push_back(' ');
  line.append(text);
  // The empty test comes first because back() needs at least one character.
  if (text.empty() || text.back() != '\n') line.push_back('\n');
  write_stderr(line);  // the stream's lock keeps the line whole
}

void logf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = vstrprintf(format, ap);
  va_end(ap);
  log_line(text);
}

}  // namespace sorvel
