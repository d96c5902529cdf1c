// The signal dispositions the program sets at start.
#pragma once

namespace sorvel {

// SIGPIPE is ignored, so that a write to a closed pipe or connection fails
// with EPIPE instead of ending the process.
void ignore_broken_pipe_signal();

}  // namespace sorvel
