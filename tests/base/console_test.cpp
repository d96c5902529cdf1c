// Debug lines and the standard logger's line form.
#include "sorvel/base/console.h"

#include <gtest/gtest.h>

#include <regex>

#include "sorvel/base/logger.h"
#include "sorvel/base/mode.h"

namespace sorvel {
namespace {

TEST(Console, DebugLineNewlineRule) {
  std::string out;
  // The capture writes into a local string, so it is ended with nullptr before the string is
  // compared and destroyed.
  capture_stdout_for_testing(&out);
  set_mode(Mode::debug);
  debugf("plain %d", 1);
  debugf("ends %s\n", "x");
  debugf("value ends with newline %s", "x\n");  // the format decides, not the value
  debugf("two\nlines");
  set_mode(Mode::release);
  debugf("hidden");
  set_mode(Mode::test);
  debugf("hidden");
  capture_stdout_for_testing(nullptr);
  // The mode outlives the test, so it is put back to debug rather than left at test, which would
  // silence later debug lines.
  set_mode(Mode::debug);
  EXPECT_EQ(out,
            "[debug] plain 1\n"
            "[debug] ends x\n"
            "[debug] value ends with newline x\n\n"
            "[debug] two\nlines\n");
}

TEST(Console, StandardLoggerLine) {
  std::string err;
  capture_stderr_for_testing(&err);
  logf("Server error: %s", "boom");
  log_line("already ends\n");
  capture_stderr_for_testing(nullptr);
  // The time varies, so the stamp is matched by shape only. regex_match must cover the whole text,
  // so a doubled or absent newline after either line fails.
  std::regex re(
      "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} Server error: boom\n"
      "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} already ends\n");
  EXPECT_TRUE(std::regex_match(err, re)) << err;
}

}  // namespace
}  // namespace sorvel
