// The process's mode (debug, release or test): chosen from SORVEL_MODE at
// start, or in code.
#pragma once

#include <string_view>

#include "sorvel/base/error.h"

namespace sorvel {

enum class Mode { debug, release, test };

inline constexpr std::string_view kModeVariable = "SORVEL_MODE";

// Reads the mode variable once: unset or "" is debug mode. Any value other
// than "debug", "release" or "test" is an error, and the mode stays as it was.
Error init_mode();
Mode mode();
inline bool debug_mode() { return mode() == Mode::debug; }
// Selects the mode in code (before the router is created).
void set_mode(Mode m);

}  // namespace sorvel
