#include "sorvel/http/server.h"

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
#include "connection.h"
#include "listener.h"
#include "loop.h"
#include "sorvel/base/logger.h"

namespace sorvel::http {

namespace {

int affinity_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

constexpr int kFirstDelayMs = 5;
constexpr int kMaxDelayMs = 1000;

}  // namespace

struct Server::Impl {
  Handler& handler;
  int worker_count;
  detail::Listening listening;
  std::vector<std::unique_ptr<detail::Loop>> loops;
  std::vector<std::thread> threads;
  std::atomic<bool> stopping{false};

  Impl(Handler& h, int w) : handler(h), worker_count(w > 0 ? w : affinity_cpus()) {}

  // The worker loops and their threads; on a failure (no descriptor or no
  // thread to spare) none is left running and the error names the call.
  Error start_workers() {
    if (!loops.empty()) return {};
    for (int i = 0; i < worker_count; ++i) {
      auto loop = std::make_unique<detail::Loop>(handler);
      if (Error err = loop->open()) {
        loops.clear();
        return err;
      }
      loops.push_back(std::move(loop));
    }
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
    for (auto& l : loops) l->stop();
    for (auto& t : threads) t.join();
    threads.clear();
    loops.clear();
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
  size_t next = 0;
  int delay_ms = 0;
  for (;;) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept4(s.listening.fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      delay_ms = 0;
      detail::Loop& loop = *s.loops[next];
      next = (next + 1) % s.loops.size();
      // When the loop cannot watch it, the connection object closes the socket.
      loop.adopt(std::make_unique<detail::Connection>(loop, fd, peer));
      continue;
    }
    int err = errno;
    if (s.stopping.load()) return Error("http: Server closed");
    Error e = Error::net("accept", "tcp", s.listening.local, Error::syscall("accept4", err));
    if (!detail::temporary_accept_error(err)) {
      ::close(s.listening.fd);
      s.listening.fd = -1;
      return e;
    }
    delay_ms = delay_ms == 0 ? kFirstDelayMs : std::min(delay_ms * 2, kMaxDelayMs);
    std::string shown = delay_ms >= 1000 ? std::to_string(delay_ms / 1000) + "s" : std::to_string(delay_ms) + "ms";
    logf("http: Accept error: %s; retrying in %s", e.text().c_str(), shown.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  }
}

void Server::shutdown() {
  Impl& s = *impl_;
  if (s.stopping.exchange(true)) return;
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
