/*
 * Makes writing to a closed pipe fail with EPIPE instead of ending the process.
 */
#include "sorvel/base/signals.h"

#include <csignal>

namespace sorvel {

void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace sorvel
