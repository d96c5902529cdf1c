// Start-up of the executable: console lines per mode, invalid modes, a port
// that is already taken, no descriptors to spare for the worker loops.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "server_process.h"

namespace sorvel::e2e {
namespace {

// Runs the executable in a fresh folder for each test and compares its console output and exit
// status with what each mode and each start-up failure should give. This pattern is the full
// standard output in debug mode, shared by the successful and the failing starts; its two groups
// capture the handler names of the GET and HEAD asset routes. The tests use the fixed port 8080,
// so each server must be gone before the next one starts, which the scopes around the
// ServerProcess objects ensure.
const char kDebugStartup[] =
    "\\[debug\\] \\[WARNING\\] Creating a router with the access logger and the failure recovery already "
    "attached\\.\n\n"
    "\\[debug\\] \\[WARNING\\] Running in \"debug\" mode\\. Switch to \"release\" mode in production\\.\n"
    " - using env:\texport SORVEL_MODE=release\n"
    " - using code:\t[^\n]+\n\n"
    "\\[debug\\] GET    /                         --> [^ \n]+ \\(4 handlers\\)\n"
    "\\[debug\\] GET    /assets/\\*filepath         --> ([^ \n]+) \\(4 handlers\\)\n"
    "\\[debug\\] HEAD   /assets/\\*filepath         --> ([^ \n]+) \\(4 handlers\\)\n"
    "\\[debug\\] Listening and serving HTTP on :8080\n";

// The folder is made with the fixture, which GoogleTest builds anew for each test. Servers are
// locals of the test body, so they are gone before TearDown removes their working folder.
struct StartupTest : ::testing::Test {
  std::string dir = make_temp_dir();
  void TearDown() override { remove_tree(dir); }
};

TEST_F(StartupTest, DebugModeWritesTheStartupLinesInOrder) {
  // Unset, empty and "debug" must all behave alike; nullopt removes a value that the test runner's
  // own environment may hold.
  for (std::optional<std::string> mode :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("debug")}) {
    SCOPED_TRACE(mode ? "\"" + *mode + "\"" : "unset");
    ServerProcess p(dir, {{"SORVEL_MODE", mode}});
    ASSERT_TRUE(p.wait_listening());
    // The pattern holds ten newlines, its two blank lines included. A port that accepts does not
    // prove that all of them have reached the pipe, so the test waits for them.
    std::string out = p.out_lines(10);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out, m, std::regex(kDebugStartup))) << out;
    EXPECT_EQ(m[1], m[2]);  // GET and HEAD share the static handler's name
    EXPECT_EQ(p.err(), "");
  }
}

TEST_F(StartupTest, ReleaseAndTestModesWriteNothing) {
  for (const char* mode : {"release", "test"}) {
    SCOPED_TRACE(mode);
    // PORT names 9999 while wait_listening dials 8080, so this passes only if the variable does
    // not move the listener.
    ServerProcess p(dir, {{"SORVEL_MODE", std::string(mode)}, {"PORT", std::string("9999")}});
    ASSERT_TRUE(p.wait_listening());
    // Silence cannot be waited for, so a late line gets 50 ms to show up.
    usleep(50 * 1000);
    EXPECT_EQ(p.out(), "");
    EXPECT_EQ(p.err(), "");
  }
}

TEST_F(StartupTest, InvalidModeStopsWithStatus2) {
  // Mode names are matched exactly: other letter case or a trailing space makes them invalid.
  for (const char* mode : {"Debug", "RELEASE", "debug ", "production"}) {
    SCOPED_TRACE(mode);
    ServerProcess p(dir, {{"SORVEL_MODE", std::string(mode)}});
    EXPECT_EQ(p.wait_exit(), 2);
    EXPECT_EQ(p.out(), "");
    const std::string& err = p.err();
    EXPECT_NE(err.find("\"" + std::string(mode) + "\""), std::string::npos) << err;
    size_t d = err.find("debug"), r = err.find("release"), t = err.find("test");
    EXPECT_TRUE(d != std::string::npos && r != std::string::npos && t != std::string::npos && d < r && r < t) << err;
    // A retry time of 0 makes a single attempt, so the expected refusal costs no waiting.
    Client c(8080, 0);
    EXPECT_FALSE(c.ok());  // nothing listens
  }
}

// Holds port 8080 on the wildcard address the way another server would.
int take_port() {
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // With IPV6_V6ONLY off, the wildcard socket covers IPv4 as well, so the port is taken for both
  // families.
  int off = 0, on = 1;
  ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  // Connections of earlier tests may linger in TIME_WAIT on the port.
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_port = htons(8080);
  a.sin6_addr = in6addr_any;
  // Linux lets sockets with SO_REUSEADDR share a port while none of them listens, so holding it
  // takes listen as well as bind.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST_F(StartupTest, TakenPortIsReportedAndFails) {
  int holder = take_port();
  ASSERT_GE(holder, 0);
  {
    ServerProcess p(dir, {});
    EXPECT_EQ(p.wait_exit(), 1);
    std::string out = p.out();
    // The "Listening and serving" line is expected here too: it announces the attempt, not its
    // success.
    EXPECT_TRUE(std::regex_match(out, std::regex(kDebugStartup))) << out;
    std::regex err_re(
        "\\[debug\\] \\[ERROR\\] listen tcp :8080: bind: address already in use\n"
        "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} Server error: listen tcp :8080: bind: address "
        "already in use\n");
    EXPECT_TRUE(std::regex_match(p.err(), err_re)) << p.err();
  }
  {
    ServerProcess p(dir, {{"SORVEL_MODE", std::string("release")}});
    EXPECT_EQ(p.wait_exit(), 1);
    EXPECT_EQ(p.out(), "");
    std::regex err_re(
        "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} Server error: listen tcp :8080: bind: address "
        "already in use\n");
    EXPECT_TRUE(std::regex_match(p.err(), err_re)) << p.err();
  }
  ::close(holder);
}

// The listening socket opens, but the worker loops find no descriptor for
// their epoll sets: serving fails like a failed listen, it does not abort.
TEST_F(StartupTest, NoDescriptorsForTheWorkersIsReportedAndFails) {
#if defined(SORVEL_SANITIZE)
  // The sanitizers' runtime checks need free descriptors of their own.
  GTEST_SKIP() << "needs a descriptor limit that the sanitizer runtime cannot work under";
#endif
  // The limit is one above the highest descriptor number, so 5 allows 0 to 4. The standard streams
  // hold 0 to 2, which leaves two for the listening socket and everything the workers need.
  const std::vector<ResourceLimit> five_files = {{RLIMIT_NOFILE, 5}};
  // Either call may be the one that runs out, so both names are accepted. Debug mode must give
  // this text twice, in the error line and in the dated line.
  const std::string text = "serve tcp \\S+: (epoll_create1|eventfd): too many open files";
  {
    ServerProcess p(dir, {}, five_files);
    EXPECT_EQ(p.wait_exit(), 1);
    std::string out = p.out();
    EXPECT_TRUE(std::regex_match(out, std::regex(kDebugStartup))) << out;
    std::regex err_re("\\[debug\\] \\[ERROR\\] " + text +
                      "\n[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} Server error: " + text + "\n");
    EXPECT_TRUE(std::regex_match(p.err(), err_re)) << p.err();
  }
  {
    ServerProcess p(dir, {{"SORVEL_MODE", std::string("release")}}, five_files);
    EXPECT_EQ(p.wait_exit(), 1);
    EXPECT_EQ(p.out(), "");
    std::regex err_re("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} Server error: " + text + "\n");
    EXPECT_TRUE(std::regex_match(p.err(), err_re)) << p.err();
  }
}

}  // namespace
}  // namespace sorvel::e2e
