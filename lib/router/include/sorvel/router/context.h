// The request context: request, response writer, handler chain with the
// position of the running handler, path parameters and the error list.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sorvel/base/clock.h"
#include "sorvel/base/error.h"
#include "sorvel/http/request.h"
#include "sorvel/router/response_writer.h"

namespace sorvel::templating {
class Data;
}

namespace sorvel::router {

class Context;
class Router;
using HandlerFunc = std::function<void(Context&)>;
using HandlersChain = std::vector<HandlerFunc>;

inline constexpr int8_t kAbortIndex = 63;

struct Param {
  std::string_view key;
  std::string_view value;
};

// Entry of the error list. Bit 1 of type is "private".
struct ErrorEntry {
  static constexpr uint64_t kPrivate = 1;
  static constexpr uint64_t kAny = ~uint64_t{0};
  Error err;
  uint64_t type = kPrivate;
  std::any meta;  // empty: no meta
};

class ErrorList {
 public:
  // Entries whose type shares a bit with flags (all of them for kAny).
  ErrorList by_type(uint64_t flags) const;
  // "Error #%02d: %s\n" (+ "     Meta: %v\n") per entry; "" when empty.
  std::string text() const;
  bool empty() const { return entries_.empty(); }
  std::vector<ErrorEntry>& entries() { return entries_; }
  const std::vector<ErrorEntry>& entries() const { return entries_; }

 private:
  std::vector<ErrorEntry> entries_;
};

// Thrown for a record_error call without an error ("err is nil").
class NoErrorToRecord : public std::exception {
 public:
  const char* what() const noexcept override { return "err is nil"; }
};

class Context {
 public:
  explicit Context(Router* router, size_t max_params = 1);

  // Resets for a new request (held status 200, nothing written, position -1).
  void reset(http::Request* req, http::Response* resp);

  // Pass control: runs the rest of the chain.
  void next();
  void abort() { index_ = kAbortIndex; }
  bool is_aborted() const { return index_ >= kAbortIndex; }
  void abort_with_status(int code);
  void status(int code) { writer_->write_header(code); }
  // Non-empty value: the canonical name holds exactly this value; empty: deletes the name.
  void set_header(std::string_view name, std::string_view value);
  void set_header(const http::HeaderName& name, std::string_view value);
  void set_header(const http::HeaderName& name, const http::HeaderValue& value);
  // First path parameter with the name, "" when none.
  std::string_view param(std::string_view name) const;
  // Appends the error as a private entry (throws NoErrorToRecord for an absent error).
  ErrorEntry& record_error(Error err);
  // Renders the named template of the router's set with status code.
  void html(int code, std::string_view name, const templating::Data& data);
  // The request's wall-clock time: the system clock read at the first call,
  // the same reading at every later one, so that what a request shows of
  // the date (the access line's stamp, the page's year) costs one read.
  WallTime wall_time() {
    if (!wall_read_) {
      wall_ = std::chrono::system_clock::now();
      wall_read_ = true;
    }
    return wall_;
  }

  http::Request& request() { return *request_; }
  const http::Request& request() const { return *request_; }
  // The writer in use (the context's own after the reset).
  ResponseWriter& writer() { return *writer_; }
  Router& router() { return *router_; }
  ErrorList& errors() { return errors_; }
  const ErrorList& errors() const { return errors_; }

  // Chain control (the router's dispatch).
  void set_chain(const HandlersChain* chain) { handlers_ = chain; }
  const HandlersChain* chain() const { return handlers_; }
  int8_t index() const { return index_; }
  std::vector<Param>& params() { return params_; }
  const std::string* full_path() const { return full_path_; }
  void set_full_path(const std::string* p) { full_path_ = p; }

 private:
  Router* router_;
  ResponseWriter own_writer_;
  ResponseWriter* writer_ = &own_writer_;
  http::Request* request_ = nullptr;
  const HandlersChain* handlers_ = nullptr;
  int8_t index_ = -1;
  std::vector<Param> params_;
  const std::string* full_path_ = nullptr;
  ErrorList errors_;
  WallTime wall_{};
  bool wall_read_ = false;
};

}  // namespace sorvel::router
