// Why a request head is refused (the head parser's and the head rules'
// vocabulary) and which of the server's canned replies answers it. Many
// faults share the plain 400 reply, which tells nothing of what was wrong.
#pragma once

#include <cstdint>

namespace sorvel::http {

// The canned reply that answers a refused head.
enum class HeadError : uint8_t {
  none,
  bad_request,          // 400, nothing told
  too_large,            // 431
  unsupported_te,       // 501
  bad_version,          // 505
  missing_host,         // 400 "missing required Host header"
  malformed_host,       // 400 "malformed Host header"
  invalid_header_name,  // 400 "invalid header name"
};

// What is wrong with a head, in the order the checks run.
enum class HeadFault : uint8_t {
  none,
  cut_off,  // the peer closed after the head's first byte, before its end
  // The request line.
  too_few_blanks,      // fewer than two blanks
  bad_method,          // empty, or a byte outside the token characters
  bad_version_syntax,  // not "HTTP/", a digit, "." and a digit
  bad_target,          // no form a target may take, a malformed escape, a control byte
  // The header lines.
  field_starts_with_blank,  // the first field line
  field_without_colon,
  bad_field_name,   // empty, or a byte that is neither a token character nor a blank
  bad_field_value,  // a control byte other than the tab, or DEL
  // What the fields mean.
  several_hosts,
  unsupported_transfer_coding,  // on HTTP/1.1 and later: not one "chunked"
  conflicting_lengths,          // Content-Length fields with different values
  bad_length,                   // a Content-Length that is no decimal number below 2^63
  unsupported_version,
  missing_host,
  malformed_host,
  invalid_header_name,  // a name with a blank in it
};

constexpr HeadError head_error(HeadFault f) {
  switch (f) {
    case HeadFault::none:
      return HeadError::none;
    case HeadFault::unsupported_transfer_coding:
      return HeadError::unsupported_te;
    case HeadFault::unsupported_version:
      return HeadError::bad_version;
    case HeadFault::missing_host:
      return HeadError::missing_host;
    case HeadFault::malformed_host:
      return HeadError::malformed_host;
    case HeadFault::invalid_header_name:
      return HeadError::invalid_header_name;
    case HeadFault::cut_off:
    case HeadFault::too_few_blanks:
    case HeadFault::bad_method:
    case HeadFault::bad_version_syntax:
    case HeadFault::bad_target:
    case HeadFault::field_starts_with_blank:
    case HeadFault::field_without_colon:
    case HeadFault::bad_field_name:
    case HeadFault::bad_field_value:
    case HeadFault::several_hosts:
    case HeadFault::conflicting_lengths:
    case HeadFault::bad_length:
      break;
  }
  return HeadError::bad_request;
}

}  // namespace sorvel::http
