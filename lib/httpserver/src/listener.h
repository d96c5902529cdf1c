// Opening the listening socket: dual-stack TCP on the wildcard address (or a
// numeric host), address reuse, the host's backlog, non-blocking (its
// accepts never wait), and the settings every accepted connection inherits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sorvel/base/error.h"

namespace sorvel::http::detail {

struct Listening {
  int fd = -1;
  uint16_t port = 0;
  std::string local;  // "[::]:8080", for error texts
};

// The listen backlog: the host's maximum accept queue, 128 when unreadable or
// 0, at most 65,535.
int listen_backlog();
Error open_listener(std::string_view address, Listening& out);

}  // namespace sorvel::http::detail
