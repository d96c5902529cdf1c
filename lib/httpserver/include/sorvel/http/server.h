// The HTTP/1.x server: the listening socket, the worker loops that accept and
// serve the connections, and the accept back-off on the calling thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "sorvel/base/error.h"
#include "sorvel/http/handler.h"

namespace sorvel::http {

class Server {
 public:
  // workers: the number of worker loops; 0 for one per CPU the process may run on.
  explicit Server(Handler& handler, int workers = 0);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Opens the listening socket for ":8080", ":0", "127.0.0.1:0", "[::1]:0".
  Error listen(std::string_view address);
  // The bound port, after listen.
  uint16_t port() const;
  // Serves until accepting fails for good (or shutdown); returns that error.
  // The worker loops accept; the calling thread waits out temporary failures.
  Error serve();
  // Ends serve and the worker loops (for tests; the site never stops).
  void shutdown();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Listens on address (":8080" form) and serves with handler, the calling
// thread running the accept back-off; returns only when listening or
// accepting fails.
Error serve(std::string_view address, Handler& handler);

}  // namespace sorvel::http
