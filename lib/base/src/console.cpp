#include "sorvel/base/console.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "sorvel/base/format.h"
#include "sorvel/base/plain_syscalls.h"
#include "sorvel/base/stream_lock.h"

namespace sorvel {
namespace {

StreamLock g_out_lock;
StreamLock g_err_lock;
// Shared by both sinks, so the two streams can be captured into one string.
std::mutex g_sink_lock;
std::atomic<std::string*> g_out_sink{nullptr};
std::atomic<std::string*> g_err_sink{nullptr};

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = plain::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the line is lost; the program goes on
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// A line of at most PIPE_BUF bytes goes out in one write() that the kernel
// keeps whole (pipes, regular files, terminals), so such lines only share the
// stream's lock; a longer line, or one whose write came back short, takes it
// alone so that nothing can land between its pieces.
void write_stream(int fd, StreamLock& lock, std::string_view text) {
  if (text.size() <= PIPE_BUF) {
    std::shared_lock shared(lock);
    ssize_t n = plain::write(fd, text.data(), text.size());
    if (n == static_cast<ssize_t>(text.size())) return;
    if (n < 0 && errno != EINTR && errno != EAGAIN) return;  // lost; the program goes on
    if (n > 0) text.remove_prefix(static_cast<size_t>(n));
  }
  std::unique_lock whole(lock);
  write_all(fd, text);
}
}  // namespace

void write_stdout(std::string_view text) {
  if (std::string* sink = g_out_sink.load(std::memory_order_acquire)) {
    std::lock_guard lock(g_sink_lock);
    sink->append(text);
    return;
  }
  write_stream(1, g_out_lock, text);
}

void write_stderr(std::string_view text) {
  if (std::string* sink = g_err_sink.load(std::memory_order_acquire)) {
    std::lock_guard lock(g_sink_lock);
    sink->append(text);
    return;
  }
  write_stream(2, g_err_lock, text);
}

// A null sink restores direct writing. The string must outlive every write that may have loaded
// its pointer.
void capture_stdout_for_testing(std::string* sink) { g_out_sink.store(sink, std::memory_order_release); }

void capture_stderr_for_testing(std::string* sink) { g_err_sink.store(sink, std::memory_order_release); }

void debug_line(std::string_view text, bool format_ends_with_newline) {
  if (!debug_mode()) return;
  std::string line;
  line.reserve(kDebugTag.size() + text.size() + 1);
  line.append(kDebugTag).append(text);
  if (!format_ends_with_newline) line.push_back('\n');
  write_stdout(line);
}

void debugf(const char* format, ...) {
  if (!debug_mode()) return;
  va_list ap;
  va_start(ap, format);
  std::string text = vstrprintf(format, ap);
  va_end(ap);
  size_t len = std::strlen(format);
  debug_line(text, len > 0 && format[len - 1] == '\n');
}

}  // namespace sorvel
