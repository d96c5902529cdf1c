/*
 * Holds the process-wide mode, which starts as debug and is set from the environment by init_mode
 * or directly by set_mode.
 */
#include "sorvel/base/mode.h"

#include <cstdlib>
#include <string>

namespace sorvel {
namespace {
Mode g_mode = Mode::debug;
}  // namespace

Error init_mode() {
  const char* v = std::getenv(std::string(kModeVariable).c_str());
  // getenv returns null for an unset variable, and a string_view cannot be built from null.
  std::string_view value = v ? v : "";
  if (value.empty() || value == "debug") {
    g_mode = Mode::debug;
  } else if (value == "release") {
    g_mode = Mode::release;
  } else if (value == "test") {
    g_mode = Mode::test;
  } else {
    // g_mode keeps its earlier value here.
    return Error("invalid value \"" + std::string(value) + "\" of " + std::string(kModeVariable) +
                 ": the accepted values are debug, release and test");
  }
  return {};
}

Mode mode() { return g_mode; }
void set_mode(Mode m) { g_mode = m; }

}  // namespace sorvel
