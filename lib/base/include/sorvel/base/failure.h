// A raised failure that carries an error value: thrown where an operation's
// error must unwind to the failure recovery instead of being returned.
#pragma once

#include <exception>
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

}  // namespace sorvel
