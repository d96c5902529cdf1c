#include "accept_errors.h"

#include <cerrno>

namespace sorvel::http::detail {

bool temporary_accept_error(int err) {
  switch (err) {
    case EINTR:
    case EAGAIN:
    case ETIMEDOUT:
    case EMFILE:
    case ENFILE:
    case ECONNABORTED:
    case ECONNRESET:
    // A new connection's pending network errors.
    case ENETDOWN:
    case EPROTO:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    // The kernel short of memory for the new socket.
    case ENOBUFS:
    case ENOMEM:
      return true;
    default:
      return false;
  }
}

}  // namespace sorvel::http::detail
