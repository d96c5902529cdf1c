// Accept failures with the file-descriptor table full, in a child process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <thread>
#include <vector>

#include "harness.h"

using namespace sorvel;
using namespace sorvel::testing;

namespace {

// In the child: serves with the descriptor table full for a while, frees one
// slot (one accept succeeds), and exits.
[[noreturn]] void child(int out, int port_pipe, int workers) {
  ::dup2(out, 2);
  FnHandler h([](http::Request&, http::Response& resp) { resp.write("x"); });
  http::Server s(h, workers);
  if (s.listen("127.0.0.1:0")) ::_exit(3);
  uint16_t port = s.port();
  std::thread filler([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<int> held;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) held.push_back(fd);
    if (::write(port_pipe, &port, sizeof port) != sizeof port) ::_exit(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    ::close(held.back());
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    ::_exit(0);
  });
  s.serve();
  ::_exit(5);
}

// Worker loops: one, or several that all accept and must still give one
// sequence of lines for the process.
class AcceptBackoff : public ::testing::TestWithParam<int> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Loops, AcceptBackoff, ::testing::Values(1, 4));

TEST_P(AcceptBackoff, DelaysDoubleToOneSecondAndRestart) {
#if defined(SORVEL_SANITIZE)
  // The sanitizers' runtime checks need free descriptors of their own.
  GTEST_SKIP() << "needs a full descriptor table, which the sanitizer runtime cannot work with";
#endif
  int err_pipe[2], port_pipe[2];
  ASSERT_EQ(::pipe(err_pipe), 0);
  ASSERT_EQ(::pipe(port_pipe), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(err_pipe[0]);
    ::close(port_pipe[0]);
    child(err_pipe[1], port_pipe[1], GetParam());
  }
  ::close(err_pipe[1]);
  ::close(port_pipe[1]);
  uint16_t port = 0;
  ASSERT_EQ(::read(port_pipe[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  Client a(port), b(port);  // both wait in the backlog
  std::string log;
  char buf[4096];
  for (ssize_t n; (n = ::read(err_pipe[0], buf, sizeof buf)) > 0;) log.append(buf, static_cast<size_t>(n));
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << log;

  std::regex line(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d http: Accept error: accept tcp 127\.0\.0\.1:\d+: accept4: )"
                  R"(too many open files; retrying in (\d+ms|1s)\n)");
  std::vector<std::string> delays;
  for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) delays.push_back((*it)[1]);
  size_t matched = 0;
  for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) matched += it->length();
  EXPECT_EQ(matched, log.size()) << log;
  const std::vector<std::string> first_run = {"5ms",   "10ms",  "20ms",  "40ms", "80ms",
                                              "160ms", "320ms", "640ms", "1s",   "1s"};
  ASSERT_GE(delays.size(), first_run.size() + 1) << log;
  EXPECT_EQ(std::vector<std::string>(delays.begin(), delays.begin() + 10), first_run) << log;
  // After the accept that succeeded the next run starts again at 5ms.
  EXPECT_EQ(delays[10], "5ms") << log;
}
