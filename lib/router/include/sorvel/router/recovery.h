// The failure recovery: catches what the rest of the chain throws, reports it
// on standard error and answers 500 (or nothing for a broken connection).
#pragma once

#include <string>

#include "sorvel/base/error.h"
#include "sorvel/router/context.h"

namespace sorvel::router {

HandlerFunc make_recovery();

// A network operation error wrapping (at any depth) a system-call error whose
// text, in lower case, holds "broken pipe" or "connection reset by peer".
bool is_broken_connection(const Error& err);

}  // namespace sorvel::router
