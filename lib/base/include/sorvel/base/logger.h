// The standard logger: "YYYY/MM/DD HH:MM:SS " + text (+ "\n" unless it ends
// with one), local time, one write to standard error under its own lock.
#pragma once

#include <string_view>

namespace sorvel {

void log_line(std::string_view text);
void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace sorvel
