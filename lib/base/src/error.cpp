/*
 * Builds errors whose text is complete from the start, either from an errno value or by wrapping a
 * cause in network context.
 */
#include "sorvel/base/error.h"

#include <cstring>

#include "sorvel/base/ascii.h"

namespace sorvel {

Error::Error(std::string text) : kind_(Kind::plain), text_(std::move(text)) {}

Error Error::syscall(std::string_view call, int errnum) {
  Error e;
  e.kind_ = Kind::syscall;
  e.errnum_ = errnum;
  char buf[256];
  // The returned pointer is what must be read, because this form of strerror_r may leave buf
  // unused.
  const char* msg = strerror_r(errnum, buf, sizeof buf);
  std::string low(msg);
  // The host's descriptions start with a capital; error texts read in lower case.
  if (!low.empty() && !(low.size() > 1 && is_ascii_upper(low[1]))) low[0] = to_lower(low[0]);
  e.text_ = std::string(call) + ": " + low;
  return e;
}

Error Error::net(std::string_view op, std::string_view network, std::string_view addr, Error cause) {
  Error e;
  e.kind_ = Kind::net;
  // The number and text are read out of cause before it is moved into cause_ below.
  e.errnum_ = cause.errnum();
  e.text_.append(op).append(" ").append(network);
  if (!addr.empty()) e.text_.append(" ").append(addr);
  e.text_.append(": ").append(cause.text());
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

}  // namespace sorvel
