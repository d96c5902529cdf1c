// In-process server on an ephemeral loopback port, and a raw-socket client
// with bounded waits, for the server's tests.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "sorvel/http/server.h"

namespace sorvel::testing {

class FnHandler final : public http::Handler {
 public:
  using Fn = std::function<void(http::Request&, http::Response&)>;
  explicit FnHandler(Fn fn) : fn_(std::move(fn)) {}
  void serve(http::Request& req, http::Response& resp) override { fn_(req, resp); }

 private:
  Fn fn_;
};

// Answers every request with its method and path, "GET /a", as plain text.
inline FnHandler& echo_handler() {
  static FnHandler h([](http::Request& req, http::Response& resp) {
    resp.header().set("Content-Type", "text/plain");
    resp.write(std::string(req.method) + " " + std::string(req.path));
  });
  return h;
}

class TestServer {
 public:
  // Listening happens before the thread starts, so port() is valid and clients can connect as soon
  // as the constructor returns. The handler must outlive this object.
  explicit TestServer(http::Handler& h, int workers = 2) : server_(h, workers) {
    if (Error e = server_.listen("127.0.0.1:0")) throw std::runtime_error(e.text());
    thread_ = std::thread([this] { result_ = server_.serve(); });
  }
  ~TestServer() {
    // shutdown has to come first: it makes serve() return, and without that join would wait
    // forever.
    server_.shutdown();
    thread_.join();
  }
  uint16_t port() const { return server_.port(); }

 private:
  http::Server server_;
  std::thread thread_;
  Error result_;
};

class Client {
 public:
  // rcvbuf: the socket's receive buffer in bytes, set before connecting (0: the default).
  explicit Client(uint16_t port, int rcvbuf = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (rcvbuf > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("connect");
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  void shut_write() { ::shutdown(fd_, SHUT_WR); }
  // Reads until the peer closes (or ms pass without a byte); closed() tells which.
  std::string read_all(int ms = 3000) {
    std::string out = take(buf_.size());
    while (read_some(out, ms)) {
    }
    return out;
  }
  // Reads one answer: its head and, by its framing, its body. "" on time-out.
  std::string read_response(bool head_request = false, int ms = 3000) {
    while (buf_.find("\r\n\r\n") == std::string::npos)
      if (!read_some(buf_, ms)) return take(buf_.size());
    size_t head_end = buf_.find("\r\n\r\n") + 4;
    std::string head = buf_.substr(0, head_end);
    if (head_request) return take(head_end);
    size_t cl = head.find("\r\nContent-Length: ");
    if (cl != std::string::npos) {
      size_t len = std::stoul(head.substr(cl + 18));
      while (buf_.size() < head_end + len)
        if (!read_some(buf_, ms)) break;
      return take(std::min(buf_.size(), head_end + len));
    }
    if (head.find("\r\nTransfer-Encoding: chunked\r\n") != std::string::npos) {
      while (buf_.find("\r\n0\r\n\r\n", head_end - 2) == std::string::npos)
        if (!read_some(buf_, ms)) return take(buf_.size());
      return take(buf_.find("\r\n0\r\n\r\n", head_end - 2) + 7);
    }
    while (read_some(buf_, ms)) {
    }
    return take(buf_.size());
  }
  // True when the peer closed the connection within ms (bytes still unread count as open).
  bool closed_within(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char c;
    ssize_t n = ::recv(fd_, &c, 1, MSG_PEEK);
    return n == 0 || (n < 0 && errno == ECONNRESET);
  }
  bool closed() const { return closed_; }
  int fd() const { return fd_; }

 private:
  bool read_some(std::string& out, int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char tmp[65536];
    ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
    // End of stream and errors both count as closed, while the time-out above leaves closed_
    // unchanged.
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    out.append(tmp, static_cast<size_t>(n));
    return true;
  }
  std::string take(size_t n) {
    std::string r = buf_.substr(0, n);
    buf_.erase(0, n);
    return r;
  }
  int fd_ = -1;
  bool closed_ = false;
  std::string buf_;
};

// The head with its Date value replaced by "DATE", for comparisons.
inline std::string without_date(std::string s) {
  size_t d = s.find("\r\nDate: ");
  // The value starts 8 bytes into the match, and an HTTP date has a fixed 29 characters.
  if (d != std::string::npos) s.replace(d + 8, 29, "DATE");
  return s;
}

// The value of the answer's Connection field, "" when it has none.
inline std::string connection_field(const std::string& resp) {
  size_t at = resp.find("\r\nConnection: ");
  return at == std::string::npos ? "" : resp.substr(at + 14, resp.find("\r\n", at + 2) - at - 14);
}

}  // namespace sorvel::testing
