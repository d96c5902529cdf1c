/*
 * Starts the executable under test with its output on two pipes, and speaks HTTP to it over
 * loopback sockets. ServerProcess forks, gathers pipe output into strings whenever it is asked
 * for, and records the exit status once the child is reaped. Client keeps received bytes in one
 * buffer: fill adds to it, and the reading methods take replies off its front, so bytes of a
 * following reply wait there for the next call. The waits are polling loops against a steady
 * clock.
 */
#include "server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#ifndef SORVEL_BINARY
#error "SORVEL_BINARY must name the executable under test"
#endif

namespace sorvel::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Returns a connected descriptor that the caller must close, or -1. A failed attempt closes its
// socket, so the retry loops do not use up descriptors.
int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

ServerProcess::ServerProcess(const std::string& cwd, const std::map<std::string, std::optional<std::string>>& env,
                             const std::vector<ResourceLimit>& limits) {
  int out[2], err[2];
  // The flag closes the pipe ends on exec; the copies that dup2 puts at 1 and 2 do not inherit it
  // and stay open.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) std::abort();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // Nothing the test runner left open counts against a descriptor limit.
    ::close_range(3, ~0U, 0);
    // Runs in the child, so the test runner keeps its own limits. Exit status 126 marks a failed
    // limit, 127 a failed chdir or exec. _exit skips the exit handlers and buffered output that
    // fork copied from the runner.
    for (const ResourceLimit& l : limits) {
      rlimit r{l.value, l.value};
      if (::setrlimit(l.resource, &r) != 0) ::_exit(126);
    }
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    for (const auto& [k, v] : env) {
      if (v) {
        ::setenv(k.c_str(), v->c_str(), 1);
      } else {
        ::unsetenv(k.c_str());
      }
    }
    ::execl(SORVEL_BINARY, SORVEL_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
  ::fcntl(out_fd_, F_SETFL, O_NONBLOCK);
  ::fcntl(err_fd_, F_SETFL, O_NONBLOCK);
}

ServerProcess::~ServerProcess() {
  // Once reaped, the pid may belong to another process, so it is signalled only while exited_ is
  // false.
  if (!exited_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
}

void ServerProcess::drain() {
  char buf[4096];
  for (int fd : {out_fd_, err_fd_}) {
    std::string& sink = fd == out_fd_ ? out_ : err_;
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      // The pipes are non-blocking: an empty one gives -1 and one closed by the child gives 0, and
      // either ends the loop without waiting.
      if (n <= 0) break;
      sink.append(buf, static_cast<size_t>(n));
    }
  }
}

const std::string& ServerProcess::out() {
  drain();
  return out_;
}
const std::string& ServerProcess::err() {
  drain();
  return err_;
}

const std::string& ServerProcess::out_lines(size_t n, int timeout_ms) {
  auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < end) {
    drain();
    size_t lines = 0;
    // Counts newlines, so an unfinished last line does not count and a blank line does.
    for (char c : out_) lines += c == '\n';
    if (lines >= n) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return out_;
}

bool ServerProcess::wait_listening(int timeout_ms) {
  auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < end) {
    int st;
    if (!exited_ && ::waitpid(pid_, &st, WNOHANG) == pid_) {
      exited_ = true;
      // Death by a signal is reported as 128 plus its number, so SIGKILL (9) gives 137.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    if (exited_) return false;
    int fd = connect_to(8080);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// On time-out the child is left running and the destructor kills it. After an exit already
// recorded, here or in wait_listening, the stored status comes back at once.
int ServerProcess::wait_exit(int timeout_ms) {
  auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!exited_ && Clock::now() < end) {
    int st;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      exited_ = true;
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!exited_) return -1;
  drain();
  return status_;
}

std::string Reply::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (lower(k) == lower(name)) return v;
  return {};
}
bool Reply::has(const std::string& name) const {
  for (const auto& kv : headers)
    if (lower(kv.first) == lower(name)) return true;
  return false;
}

Client::Client(int port, int retry_ms) {
  // The connection is tried before the clock is read, so a retry_ms of 0 still makes one attempt.
  auto end = Clock::now() + std::chrono::milliseconds(retry_ms);
  while ((fd_ = connect_to(port)) < 0 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}
Client::~Client() {
  if (fd_ >= 0) ::close(fd_);
}

void Client::send(const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test runner. A send may take only part of the bytes, hence the offset.
    ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

// False means either a time-out or the end of the stream; only the latter sets eof_, which
// closed_by_peer depends on. A receive error counts as the end too.
bool Client::fill(int timeout_ms) {
  if (eof_) return false;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return false;
  char buf[16384];
  ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
  if (n <= 0) {
    eof_ = true;
    return false;
  }
  buf_.append(buf, static_cast<size_t>(n));
  return true;
}

// timeout_ms bounds each wait for more bytes, not the whole reply. The caller must say when it
// sent HEAD, since such a reply may announce a Content-Length that no body follows.
std::optional<Reply> Client::read_reply(bool head_request, int timeout_ms) {
  size_t end;
  while ((end = buf_.find("\r\n\r\n")) == std::string::npos)
    if (!fill(timeout_ms)) return std::nullopt;
  Reply r;
  r.head = buf_.substr(0, end + 4);
  size_t line_end = r.head.find("\r\n");
  r.status_line = r.head.substr(0, line_end);
  size_t pos = line_end + 2;
  // end is where the last field line stops, so after that line pos is end + 2 and the loop
  // finishes.
  while (pos < end) {
    size_t e = r.head.find("\r\n", pos);
    std::string line = r.head.substr(pos, e - pos);
    size_t colon = line.find(':');
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    r.headers.emplace_back(line.substr(0, colon), value);
    pos = e + 2;
  }
  buf_.erase(0, end + 4);
  // "HTTP/1.1 " is nine characters long, so the number starts at offset 9.
  int code = std::atoi(r.status_line.c_str() + 9);
  bool no_body = head_request || code == 204 || code == 304 || (code >= 100 && code < 200);
  if (no_body) return r;
  if (r.has("Content-Length")) {
    size_t len = std::stoul(r.header("Content-Length"));
    while (buf_.size() < len)
      if (!fill(timeout_ms)) return std::nullopt;
    r.body = buf_.substr(0, len);
    buf_.erase(0, len);
  } else if (lower(r.header("Transfer-Encoding")) == "chunked") {
    for (;;) {
      size_t le;
      while ((le = buf_.find("\r\n")) == std::string::npos)
        if (!fill(timeout_ms)) return std::nullopt;
      size_t len = std::stoul(buf_.substr(0, le), nullptr, 16);
      // Waits for the size line, the data and both CRLFs. For a size line "1a", le is 2 and len is
      // 26, so 32 bytes must be buffered.
      while (buf_.size() < le + 2 + len + 2)
        if (!fill(timeout_ms)) return std::nullopt;
      r.body += buf_.substr(le + 2, len);
      buf_.erase(0, le + 2 + len + 2);
      if (len == 0) break;
    }
  } else {
    while (fill(timeout_ms)) {
    }
    r.body = buf_;
    buf_.clear();
  }
  return r;
}

std::string Client::read_all(int timeout_ms) {
  while (fill(timeout_ms)) {
  }
  std::string all = buf_;
  buf_.clear();
  return all;
}

bool Client::closed_by_peer(int timeout_ms) {
  auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!eof_ && Clock::now() < end) fill(10);
  return eof_;
}

std::string make_temp_dir() {
  char tmpl[] = "/tmp/sorvel-e2e-XXXXXX";
  char* d = ::mkdtemp(tmpl);
  if (d == nullptr) std::abort();
  return d;
}

void remove_tree(const std::string& path) {
  // With an error code, remove_all reports failure there instead of throwing, so cleaning up
  // cannot fail a test.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

}  // namespace sorvel::e2e
