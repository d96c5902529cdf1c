// The failure recovery: catches what the rest of the chain throws, reports it
// on standard error and answers 500 (or nothing for a broken connection).
#pragma once

#include "sorvel/router/context.h"

namespace sorvel::router {

HandlerFunc make_recovery();

}  // namespace sorvel::router
