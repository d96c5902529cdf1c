// Temporary: replaced by the access logger.
#include "sorvel/router/access_log.h"

namespace sorvel::router {
HandlerFunc make_access_logger() {
  return [](Context& c) { c.next(); };
}
}  // namespace sorvel::router
