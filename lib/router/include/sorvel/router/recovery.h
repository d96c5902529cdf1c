// The failure recovery: catches what the rest of the chain throws, reports it
// on standard error and answers 500 (or nothing for a broken connection).
#pragma once

#include <string>

#include "sorvel/base/error.h"
#include "sorvel/router/context.h"

namespace sorvel::router {

HandlerFunc make_recovery();

// A network operation error whose first system-call error inside (at any
// depth) is EPIPE (broken pipe) or ECONNRESET (connection reset by peer).
bool is_broken_connection(const Error& err);

}  // namespace sorvel::router
