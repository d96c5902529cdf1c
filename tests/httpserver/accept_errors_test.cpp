// Which accept failures the accept loop retries after its back-off delay and
// which end serving.
#include "accept_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

using sorvel::http::detail::temporary_accept_error;

TEST(AcceptErrors, TemporaryOrFatal) {
  struct Case {
    int err;
    bool temporary;
  } cases[] = {
      // Waits, limits and peers that gave up.
      {EINTR, true},
      {EAGAIN, true},
      {ETIMEDOUT, true},
      {EMFILE, true},
      {ENFILE, true},
      {ECONNABORTED, true},
      {ECONNRESET, true},
      // A new connection's own network errors, handed over by accept.
      {ENETDOWN, true},
      {EPROTO, true},
      {ENOPROTOOPT, true},
      {EHOSTDOWN, true},
      {ENONET, true},
      {EHOSTUNREACH, true},
      {EOPNOTSUPP, true},
      {ENETUNREACH, true},
      // The kernel short of memory.
      {ENOBUFS, true},
      {ENOMEM, true},
      // Faults of the listening socket itself.
      {EBADF, false},
      {EINVAL, false},
      {ENOTSOCK, false},
      {EFAULT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.err));
    EXPECT_EQ(temporary_accept_error(c.err), c.temporary);
  }
}

}  // namespace
