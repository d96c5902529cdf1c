// The server's own replies to request heads it cannot accept: fixed texts,
// always "HTTP/1.1", no date, no length, body up to the end of the connection.
#pragma once

#include <cstdint>
#include <string_view>

namespace sorvel::http {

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

// The reply, byte for byte ("" for none).
std::string_view canned_reply(HeadError e);

}  // namespace sorvel::http
