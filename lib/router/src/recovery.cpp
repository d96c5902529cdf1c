/*
 * Catches what escapes the later handlers of a chain, reports it on stderr and settles the
 * response. The handler from make_recovery() wraps next() in a try block, and recover() runs
 * inside the catch, where the exception can still be examined. A lost connection ends in a
 * recorded error and an abort, other failures in status 500.
 */
#include "sorvel/router/recovery.h"

#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "sorvel/base/clock.h"
#include "sorvel/base/console.h"
#include "sorvel/base/failure.h"
#include "sorvel/base/mode.h"
#include "sorvel/base/stacktrace.h"
#include "sorvel/http/teardown.h"
#include "sorvel/router/request_dump.h"

namespace sorvel::router {

namespace {

constexpr std::string_view kReportPrefix = "\n\n\x1b[31m";
constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kUnknownFailure = "unknown failure: the thrown value is not an exception";

struct Failure {
  std::string text;
  Error error;  // set when the failure carried an error value
};

// Names the exception now being handled.
Failure current_failure() {
  // The bare throw raises the current exception again to sort it by type; with no exception being
  // handled it would end the process. Only an ErrorException yields an Error that recover() can
  // test for a lost connection.
  try {
    throw;
  } catch (const ErrorException& e) {
    return {e.error().text(), e.error()};
  } catch (...) {
    return {current_exception_text().value_or(std::string(kUnknownFailure)), {}};
  }
}

// Writes each report in one write, one report at a time.
class ReportWriter {
 public:
  // The text is built before the lock is taken, so the lock covers only the write itself.
  void write(std::string_view message) {
    std::string text(kReportPrefix);
    text += log_stamp(local_time(std::chrono::system_clock::now()));
    text += ' ';
    text += message;
    if (text.back() != '\n') text += '\n';
    std::lock_guard lock(mu_);
    write_stderr(text);
  }

 private:
  std::mutex mu_;
};

void recover(Context& c, ReportWriter& writer) {
  Failure failure = current_failure();
  bool broken = failure.error && is_broken_connection(failure.error);
  std::string stack;
  // A lost connection is reported without a stack but with the request dump in either mode; other
  // failures show the dump only in debug mode.
  if (!broken) stack = format_stack_lines(current_exception_frames());
  std::string dump = request_dump(c.request());

  std::string message;
  if (broken) {
    message = failure.text + "\n" + dump + std::string(kReset);
  } else {
    message = "[Recovery] " + access_stamp(local_time(std::chrono::system_clock::now())) + " panic recovered:\n";
    if (debug_mode()) message += dump + "\n";
    message += failure.text + "\n" + stack + std::string(kReset);
  }
  writer.write(message);

  if (broken) {
    // The client is gone: nothing more is written; the access line shows the error.
    c.record_error(std::move(failure.error));
    c.abort();
  } else {
    c.abort_with_status(500);
  }
}

}  // namespace

// The outermost error must be of kind net. Going down its causes, the first syscall error decides:
// EPIPE or ECONNRESET gives true, another number gives false without looking deeper.
bool is_broken_connection(const Error& err) {
  if (err.kind() != Error::Kind::net) return false;
  for (const Error* e = &err; e != nullptr; e = e->cause()) {
    if (e->kind() != Error::Kind::syscall) continue;
    return e->errnum() == EPIPE || e->errnum() == ECONNRESET;
  }
  return false;
}

HandlerFunc make_recovery() {
  // The lambda holds the writer by shared_ptr, so copies of the handler use the same mutex, which
  // could not be copied itself.
  auto writer = std::make_shared<ReportWriter>();
  return [writer](Context& c) {
    try {
      c.next();
    } catch (...) {
      if (http::handling_task_teardown()) throw;  // the connection's task ends; nothing to answer
      recover(c, *writer);
    }
  };
}

}  // namespace sorvel::router
