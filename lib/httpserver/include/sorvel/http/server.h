// The HTTP/1.x server: listening socket, accept loop, worker loops.
#pragma once

#include <string_view>

#include "sorvel/base/error.h"
#include "sorvel/http/handler.h"

namespace sorvel::http {

// Listens on address (":8080" form) and serves with handler on the calling
// thread's accept loop; returns only when listening or accepting fails.
Error serve(std::string_view address, Handler& handler);

}  // namespace sorvel::http
