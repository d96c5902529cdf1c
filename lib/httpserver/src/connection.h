// One accepted socket: its requests, one after another, on a fiber that
// exists only while the connection has work; between requests the
// connection waits in its loop's epoll set holding only this small object.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "fiber.h"
#include "peer_address.h"
#include "sorvel/base/error.h"
#include "wire.h"
#include "working_set.h"

namespace sorvel::http::detail {

class Loop;

class Connection final : public Wire {
 public:
  Connection(Loop& loop, int fd, const sockaddr_storage& peer);
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int fd() const { return fd_; }
  Loop& loop() { return loop_; }
  // Readiness reported by epoll; runs the connection as far as it can go.
  void on_event(uint32_t events);
  // The lingering close is over.
  void end_linger();
  // The loop gives a connection that yielded its next turn.
  void take_turn();

  // Loop's list of its connections.
  Connection* prev = nullptr;
  Connection* next = nullptr;

  // Wire
  bool append(std::string_view bytes) override;
  bool flush() override;
  bool send(std::string_view first, std::string_view second) override;
  const Error& write_error() const override { return write_error_; }
  WriteResult send_file(int fd, int64_t offset, int64_t len) override;
  std::string_view date() override;
  int64_t body_unread() const override;
  bool body_done() const override;
  Discarded discard_body(int64_t limit) override;
  void close_body() override;

 private:
  enum class State : uint8_t { idle, active, lingering, closed };
  enum class Wait : uint8_t { none, read, write, turn };
  enum class Read : uint8_t { data, eof, error, idle };

  void start_fiber();
  void after_fiber();
  void park(Wait w);
  // The socket is full: waits until it takes bytes again.
  void wait_writable();
  // Lets the loop's other connections run before this one goes on.
  void yield_turn();
  // n more bytes were read from or written to the socket; after
  // kBytesPerTurn since the fiber last waited, the loop's other connections
  // get a turn.
  void note_bytes(size_t n);
  void run();
  // One request: its head, its answer, and whether the connection goes on;
  // false when the connection idles or ends.
  bool serve_one();
  // Between requests: waits until the next head's first bytes are here;
  // false when the connection idles or ends.
  bool await_next_head(InputBuffer& in);
  // Reads the next head into the working set's request and interprets it;
  // false when the connection idles or ends, a refused head's reply sent.
  bool read_head(WorkingSet& w, HeadMeaning& meaning);
  // The head is taken from the input, the body's framing starts and the
  // answer begins with a clean output buffer.
  void accept_head(WorkingSet& w, const HeadMeaning& meaning);
  // The canned reply to a refused head; the connection ends (lingering
  // after the 431 reply). Always false.
  bool refuse(HeadError e);
  // Answers the request; false when that ended the connection.
  bool answer(Request& req, Envelope& env);
  // Logs a failure that escaped dispatch, with its trace, and ends the
  // connection.
  void end_after_panic(std::string_view what);
  // Reads at most max bytes into the input buffer. With may_idle, an empty
  // buffer and nothing to read gives idle instead of waiting.
  Read read_input(size_t max, bool may_idle, size_t* got = nullptr);
  bool write_all(const char* p, size_t n, std::string_view extra = {});
  void set_write_failed(int err);
  void end(bool lingering);

  Loop& loop_;
  int fd_;
  State state_ = State::idle;
  Wait wait_ = Wait::none;
  bool readable_ = false;
  bool writable_ = true;
  bool peer_closed_ = false;
  bool out_watched_ = false;
  bool after_post_ = false;  // the last request was a POST
  bool served_any_ = false;
  size_t head_end_ = 0;             // input bytes before this offset belong to the current head
  uint8_t answers_since_wait_ = 0;  // requests answered since the fiber last waited
  size_t bytes_since_wait_ = 0;     // bytes read and written since the fiber last waited
  AddressText peer_;
  Error write_error_;
  std::unique_ptr<WorkingSet> working_set_;
  Fiber fiber_;
};

}  // namespace sorvel::http::detail
