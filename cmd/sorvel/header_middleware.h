// HeaderMiddleware: the six caching and browser-security response headers.
#pragma once

#include "sorvel/router/context.h"

namespace sorvel::site {

// The middleware that sets the six headers and passes control on.
router::HandlerFunc HeaderMiddleware();

}  // namespace sorvel::site
