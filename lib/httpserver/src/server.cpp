#include "sorvel/http/server.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "accept_errors.h"
#include "accept_gate.h"
#include "connection.h"
#include "listener.h"
#include "loop.h"
#include "sorvel/base/logger.h"

namespace sorvel::http {

namespace {

int affinity_cpus() {
  // The fixed-size set holds 1024 CPUs; if the kernel needs a larger one the call fails and a
  // single worker is used.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

constexpr int kFirstDelayMs = 5;
constexpr int kMaxDelayMs = 1000;

// Accepts one connection from the non-blocking socket, waiting for it as a
// blocking accept would; -1 with errno on failure.
int accept_waiting(int fd, sockaddr_storage& peer) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, -1) < 0 && errno != EINTR) return -1;
    socklen_t len = sizeof peer;
    int conn = ::accept4(fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (conn >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return conn;
  }
}

}  // namespace

struct Server::Impl {
  Handler& handler;
  int worker_count;
  detail::Listening listening;
  detail::AcceptGate gate;
  std::vector<std::unique_ptr<detail::Loop>> loops;
  std::vector<std::thread> threads;
  size_t next_loop = 0;
  std::atomic<bool> stopping{false};

  Impl(Handler& h, int w) : handler(h), worker_count(w > 0 ? w : affinity_cpus()) {}

  // The worker loops, accepting, and their threads; on a failure (no
  // descriptor or no thread to spare) none is left running and the error
  // names the call.
  Error start_workers() {
    if (!loops.empty()) return {};
    gate.open();
    for (int i = 0; i < worker_count; ++i) {
      auto loop = std::make_unique<detail::Loop>(handler, gate, listening.fd);
      Error err = loop->open();
      if (!err) err = loop->arm();
      if (err) {
        loops.clear();
        return err;
      }
      loops.push_back(std::move(loop));
    }
    for (auto& l : loops) l->share_with(loops);
    for (auto& l : loops) {
      try {
        threads.emplace_back([loop = l.get()] { loop->run(); });
      } catch (const std::system_error& e) {
        stop_workers();
        return Error::syscall("pthread_create", e.code().value());
      }
    }
    return {};
  }

  void stop_workers() {
    // Every loop is told to stop before the first join, and the loops are destroyed only after no
    // thread runs in them.
    for (auto& l : loops) l->stop();
    for (auto& t : threads) t.join();
    threads.clear();
    loops.clear();
  }

  // No loop accepts from here on, none is inside an accept.
  void disarm_loops() {
    for (auto& l : loops) l->disarm();
  }

  // The loops accept again; false when none could take the listening socket
  // back (the system short of memory), so the serving thread goes on alone.
  bool arm_loops() {
    gate.open();
    bool any = false;
    for (auto& l : loops) any = !l->arm() || any;
    return any;
  }

  void hand_over(int fd, const sockaddr_storage& peer) {
    detail::Loop& loop = *loops[next_loop];
    next_loop = (next_loop + 1) % loops.size();
    // When the loop cannot watch it, the connection object closes the socket.
    loop.adopt(std::make_unique<detail::Connection>(loop, fd, peer));
  }

  // Accepting failed with err: the end of serving, or, for a temporary
  // failure, the back-off with its accept-error lines until an accept of
  // this thread succeeds and the loops take over again.
  Error back_off(int err) {
    int delay_ms = 0;
    for (;;) {
      if (stopping.load()) return Error("http: Server closed");
      Error e = Error::net("accept", "tcp", listening.local, Error::syscall("accept4", err));
      if (!detail::temporary_accept_error(err)) {
        ::close(listening.fd);
        listening.fd = -1;
        return e;
      }
      delay_ms = delay_ms == 0 ? kFirstDelayMs : std::min(delay_ms * 2, kMaxDelayMs);
      std::string shown = delay_ms >= 1000 ? std::to_string(delay_ms / 1000) + "s" : std::to_string(delay_ms) + "ms";
      logf("http: Accept error: %s; retrying in %s", e.text().c_str(), shown.c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      for (;;) {
        sockaddr_storage peer{};
        int fd = accept_waiting(listening.fd, peer);
        if (fd < 0) {
          err = errno;
          break;
        }
        hand_over(fd, peer);
        delay_ms = 0;
        if (arm_loops()) return {};
      }
    }
  }
};

Server::Server(Handler& handler, int workers) : impl_(std::make_unique<Impl>(handler, workers)) {}

Server::~Server() {
  shutdown();
  impl_->stop_workers();
  if (impl_->listening.fd >= 0) ::close(impl_->listening.fd);
}

Error Server::listen(std::string_view address) {
  // Writes to a socket that the peer closed must fail, never end the process.
  ::signal(SIGPIPE, SIG_IGN);
  return detail::open_listener(address, impl_->listening);
}

uint16_t Server::port() const { return impl_->listening.port; }

Error Server::serve() {
  Impl& s = *impl_;
  if (Error err = s.start_workers()) {
    // Serving cannot begin: like a failed accept, the listening socket goes.
    ::close(s.listening.fd);
    s.listening.fd = -1;
    return Error::net("serve", "tcp", s.listening.local, std::move(err));
  }
  // The loops accept; this thread waits for a failure among them.
  for (;;) {
    int err = s.gate.wait();
    s.disarm_loops();
    if (err == 0) return Error("http: Server closed");
    if (Error e = s.back_off(err)) return e;
  }
}

void Server::shutdown() {
  Impl& s = *impl_;
  if (s.stopping.exchange(true)) return;
  s.gate.stop();
  if (s.listening.fd >= 0) ::shutdown(s.listening.fd, SHUT_RDWR);
}

Error serve(std::string_view address, Handler& handler) {
  // Lives until the process ends: connections go on after accepting failed.
  static std::unique_ptr<Server> server;
  server = std::make_unique<Server>(handler);
  if (Error err = server->listen(address)) return err;
  return server->serve();
}

}  // namespace sorvel::http
