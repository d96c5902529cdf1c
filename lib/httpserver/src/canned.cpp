/*
 * Maps each head error to a complete reply, joined from literals when the program is compiled, so
 * the returned views point to static storage and nothing is built or freed. With no Content-Length
 * in the header block, the body ends where the connection closes.
 */
#include "sorvel/http/canned.h"

namespace sorvel::http {

// The closing header block and the status-error reply: the status line and
// the body both read the code, the reason phrase, ": " and the detail.
#define SORVEL_CLOSING "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n"
// The arguments must be string literals, since only adjacent literals join; a variable would not
// compile.
#define SORVEL_STATUS_ERROR(code, phrase, detail) \
  "HTTP/1.1 " code " " phrase ": " detail SORVEL_CLOSING code " " phrase ": " detail

std::string_view canned_reply(HeadError e) {
  switch (e) {
    case HeadError::none:
      return "";
    case HeadError::bad_request:
      return "HTTP/1.1 400 Bad Request" SORVEL_CLOSING "400 Bad Request";
    case HeadError::too_large:
      return "HTTP/1.1 431 Request Header Fields Too Large" SORVEL_CLOSING "431 Request Header Fields Too Large";
    case HeadError::unsupported_te:
      return "HTTP/1.1 501 Not Implemented" SORVEL_CLOSING "Unsupported transfer encoding";
    case HeadError::bad_version:
      return SORVEL_STATUS_ERROR("505", "HTTP Version Not Supported", "unsupported protocol version");
    case HeadError::missing_host:
      return SORVEL_STATUS_ERROR("400", "Bad Request", "missing required Host header");
    case HeadError::malformed_host:
      return SORVEL_STATUS_ERROR("400", "Bad Request", "malformed Host header");
    case HeadError::invalid_header_name:
      return SORVEL_STATUS_ERROR("400", "Bad Request", "invalid header name");
  }
  // A value without a case above gets the empty view, as none does.
  return "";
}

#undef SORVEL_STATUS_ERROR
#undef SORVEL_CLOSING

}  // namespace sorvel::http
