// Test harness: runs the built sorvel executable as a child process (port
// 8080), collects its standard output and error, and talks raw HTTP to it.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sorvel::e2e {

// A resource limit (RLIMIT_NOFILE, RLIMIT_AS, ...) set for the executable alone.
struct ResourceLimit {
  int resource;
  rlim_t value;
};

class ServerProcess {
 public:
  // Starts the executable in cwd with the given environment additions
  // (a value of nullopt removes the variable) and resource limits, holding
  // the three standard streams and no other descriptor.
  ServerProcess(const std::string& cwd, const std::map<std::string, std::optional<std::string>>& env,
                const std::vector<ResourceLimit>& limits = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Waits until 127.0.0.1:8080 accepts (true) or the process exits (false).
  bool wait_listening(int timeout_ms = 5000);
  // Waits for the process to exit; its status, or -1 on time-out (then killed).
  int wait_exit(int timeout_ms = 5000);
  // What the process wrote so far (drains the pipes).
  const std::string& out();
  const std::string& err();
  // Waits until standard output holds at least n lines (or time-out).
  const std::string& out_lines(size_t n, int timeout_ms = 3000);
  pid_t pid() const { return pid_; }

 private:
  void drain();
  pid_t pid_ = -1;
  int out_fd_ = -1, err_fd_ = -1;
  std::string out_, err_;
  bool exited_ = false;
  int status_ = -1;
};

// A parsed HTTP response.
struct Reply {
  std::string status_line;
  std::vector<std::pair<std::string, std::string>> headers;  // in wire order
  std::string head;                                          // the raw head, CRLFs included
  std::string body;
  std::string header(const std::string& name) const;  // first value, "" when absent
  bool has(const std::string& name) const;
};

// A client connection to 127.0.0.1:port.
class Client {
 public:
  // Connects, retrying for up to retry_ms while nothing listens yet.
  explicit Client(int port = 8080, int retry_ms = 2000);
  ~Client();
  bool ok() const { return fd_ >= 0; }
  void send(const std::string& bytes);
  // Reads one response (framing by Content-Length or chunked; else to close).
  std::optional<Reply> read_reply(bool head_request = false, int timeout_ms = 3000);
  // Reads until the peer closes; returns everything read.
  std::string read_all(int timeout_ms = 3000);
  // True when the peer has closed (read returns 0) within the time.
  bool closed_by_peer(int timeout_ms = 1000);

 private:
  bool fill(int timeout_ms);
  int fd_ = -1;
  std::string buf_;
  bool eof_ = false;
};

// Makes a fresh temporary folder (removed by the caller with remove_tree).
std::string make_temp_dir();
void remove_tree(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace sorvel::e2e
