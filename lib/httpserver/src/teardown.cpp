#include "sorvel/http/teardown.h"

#include <boost/context/fiber.hpp>

namespace sorvel::http {

bool handling_task_teardown() {
  try {
    throw;
  } catch (const boost::context::detail::forced_unwind&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace sorvel::http
