// Which failures of accept are waited out (the accept back-off) and retried,
// and which end serving.
#pragma once

namespace sorvel::http::detail {

// True for a failure that says nothing about the listening socket itself: an
// interrupted or empty wait, a time-out, the descriptor table full (the
// process's or the system's), a connection that its peer reset or aborted
// before it was taken, a network error that Linux hands over with a new
// connection (see accept(2)), and the kernel short of memory.
bool temporary_accept_error(int err);

}  // namespace sorvel::http::detail
