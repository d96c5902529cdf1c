/*
 * Puts the fixed page headers in place before later handlers can write the answer.
 */
#include "header_middleware.h"

namespace sorvel::site {

router::HandlerFunc HeaderMiddleware() {
  return [](router::Context& c) {
    for (const auto& [name, value] : kPageHeaders) c.set_header(name, value);
    c.next();
  };
}

}  // namespace sorvel::site
