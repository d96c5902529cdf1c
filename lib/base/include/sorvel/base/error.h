// Error values: a failure with a text, optionally a system-call error or a
// network-operation error wrapping a cause. "No error" is the default value.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace sorvel {

class Error {
 public:
  enum class Kind { none, plain, syscall, net };

  Error() = default;
  // A plain error with the given text.
  explicit Error(std::string text);
  // A system-call error: "<call>: <strerror(errnum)>".
  static Error syscall(std::string_view call, int errnum);
  // A network-operation error: "<op> <net> <addr>: <cause text>" (addr may be empty).
  static Error net(std::string_view op, std::string_view network, std::string_view addr, Error cause);

  explicit operator bool() const { return kind_ != Kind::none; }
  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  // The wrapped error, or nullptr.
  const Error* cause() const { return cause_.get(); }
  // The errno of a system-call error (0 otherwise).
  int errnum() const { return errnum_; }

 private:
  Kind kind_ = Kind::none;
  std::string text_;
  int errnum_ = 0;
  std::shared_ptr<const Error> cause_;
};

}  // namespace sorvel
