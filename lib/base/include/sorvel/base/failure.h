// Raised failures: the failure that carries an error value (thrown where an
// operation's error must unwind to the failure recovery instead of being
// returned), and the text of whatever was raised.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "sorvel/base/error.h"

namespace sorvel {

class ErrorException : public std::exception {
 public:
  explicit ErrorException(Error err) : err_(std::move(err)) {}
  const Error& error() const { return err_; }
  const char* what() const noexcept override { return err_.text().c_str(); }

 private:
  Error err_;
};

// Inside a catch block: the text of what is being handled, that is an
// exception's message or a raised text (std::string, std::string_view, C
// string) as it is; nothing for any other raised value.
std::optional<std::string> current_exception_text();

}  // namespace sorvel
