// The server under a lowered address-space limit, in a child process: a
// worker thread that cannot be started fails serving with an error, and a
// connection that finds no room for its working set is closed while the
// others are served; neither ends the process.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

using namespace sorvel;
using namespace sorvel::testing;

namespace {

// Bytes of address space the process has mapped now.
size_t address_space_in_use() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
  return 0;
}

// From here on the process may map only extra bytes more than it has now.
void limit_address_space(size_t extra) {
  rlim_t cap = address_space_in_use() + extra;
  rlimit r{cap, cap};
  if (::setrlimit(RLIMIT_AS, &r) != 0) ::_exit(90);
}

struct Child {
  pid_t pid = -1;
  int out = -1;  // what the child reports on its pipe
};

// Runs body in a child process; what it writes to its descriptor arrives on out.
Child start_child(const std::function<void(int)>& body) {
  int p[2];
  if (::pipe(p) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(p[0]);
    body(p[1]);
    ::_exit(0);
  }
  ::close(p[1]);
  return Child{pid, p[0]};
}

std::string read_to_end(int fd) {
  std::string s;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return s;
}

int wait_status(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

}  // namespace

TEST(ResourceLimits, WorkerThreadsThatCannotStartFailServing) {
#if defined(SORVEL_SANITIZE)
  GTEST_SKIP() << "the sanitizer runtime reserves its own address space";
#endif
  Child c = start_child([](int out) {
    FnHandler h([](http::Request&, http::Response& resp) { resp.write("x"); });
    http::Server s(h, 8);
    if (s.listen("127.0.0.1:0")) ::_exit(3);
    limit_address_space(2 << 20);  // no room for a thread's stack
    std::string text = s.serve().text();
    if (::write(out, text.data(), text.size()) < 0) ::_exit(4);
  });
  ASSERT_GT(c.pid, 0);
  std::string text = read_to_end(c.out);
  int status = wait_status(c.pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(std::regex_match(
      text, std::regex(R"(serve tcp 127\.0\.0\.1:\d+: pthread_create: resource temporarily unavailable)")))
      << text;
}

TEST(ResourceLimits, ConnectionWithoutRoomForItsWorkingSetIsClosed) {
#if defined(SORVEL_SANITIZE)
  GTEST_SKIP() << "the sanitizer runtime reserves its own address space";
#endif
  Child c = start_child([](int out) {
    FnHandler h([](http::Request&, http::Response& resp) { resp.write("ok"); });
    http::Server s(h, 1);
    if (s.listen("127.0.0.1:0")) ::_exit(3);
    uint16_t port = s.port();
    std::thread serving([&] { s.serve(); });
    {
      // The worker's first request sets up its allocator's arena.
      Client warm(port);
      warm.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
      if (warm.read_response().find("\r\n\r\nok") == std::string::npos) ::_exit(5);
    }
    limit_address_space(16 << 20);  // room for about ten working sets
    if (::write(out, &port, sizeof port) != sizeof port) ::_exit(4);
    ::sleep(30);  // until the test kills it
    ::_exit(6);
  });
  ASSERT_GT(c.pid, 0);
  uint16_t port = 0;
  ASSERT_EQ(::read(c.out, &port, sizeof port), static_cast<ssize_t>(sizeof port));

  // Heads that stop half-way: each holds its working set while it waits.
  std::vector<std::unique_ptr<Client>> partial;
  for (int i = 0; i < 64; ++i) {
    partial.push_back(std::make_unique<Client>(port));
    partial.back()->send("GET / HTTP/1.1\r\nHost: x\r\nX-");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::vector<Client*> open;
  for (auto& p : partial)
    if (!p->closed_within(0)) open.push_back(p.get());
  EXPECT_LT(open.size(), partial.size());  // some found no room and were closed
  ASSERT_FALSE(open.empty());

  // A connection that kept its working set is served to the end.
  open[0]->send("a: b\r\n\r\n");
  EXPECT_NE(open[0]->read_response().find("\r\n\r\nok"), std::string::npos);
  // Once some of them go, a new connection is served with a freed set.
  for (size_t i = 1; i < open.size(); ++i) ::shutdown(open[i]->fd(), SHUT_RDWR);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Client fresh(port);
  fresh.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(fresh.read_response().find("\r\n\r\nok"), std::string::npos);

  int status = 0;
  EXPECT_EQ(::waitpid(c.pid, &status, WNOHANG), 0) << "the server process ended: " << status;
  ::kill(c.pid, SIGKILL);
  wait_status(c.pid);
  ::close(c.out);
}
