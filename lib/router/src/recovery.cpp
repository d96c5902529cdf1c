// Temporary: replaced by the failure recovery.
#include "sorvel/router/recovery.h"

namespace sorvel::router {
HandlerFunc make_recovery() {
  return [](Context& c) {
    try {
      c.next();
    } catch (...) {
      c.abort_with_status(500);
    }
  };
}
}  // namespace sorvel::router
