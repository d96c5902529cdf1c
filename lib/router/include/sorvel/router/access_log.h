// The access logger: one line per request that runs a handler chain, on
// standard output, coloured when standard output is a terminal.
#pragma once

#include "sorvel/router/context.h"

namespace sorvel::router {

// Creates the access-logger middleware (decides the colour once, here).
HandlerFunc make_access_logger();

}  // namespace sorvel::router
