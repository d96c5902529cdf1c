/*
 * Keeps complete HTTP/1.1 error replies as compile-time strings, so answering a request head that
 * could not be accepted needs no formatting.
 */
#include "sorvel/http/canned.h"

namespace sorvel::http {

namespace {
#define SORVEL_CLOSING "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n"
#define SORVEL_STATUS_ERROR(code, phrase, detail) \
  "HTTP/1.1 " code " " phrase ": " detail SORVEL_CLOSING code " " phrase ": " detail

// Indexed by the numeric value of HeadError, so the order must follow its enumerators. No reply
// has a Content-Length: the client finds the body's end when the connection closes.
constexpr std::string_view kReplies[] = {
    "",
    "HTTP/1.1 400 Bad Request" SORVEL_CLOSING "400 Bad Request",
    "HTTP/1.1 431 Request Header Fields Too Large" SORVEL_CLOSING "431 Request Header Fields Too Large",
    "HTTP/1.1 501 Not Implemented" SORVEL_CLOSING "Unsupported transfer encoding",
    SORVEL_STATUS_ERROR("505", "HTTP Version Not Supported", "unsupported protocol version"),
    SORVEL_STATUS_ERROR("400", "Bad Request", "missing required Host header"),
    SORVEL_STATUS_ERROR("400", "Bad Request", "malformed Host header"),
    SORVEL_STATUS_ERROR("400", "Bad Request", "invalid header name"),
};
#undef SORVEL_STATUS_ERROR
#undef SORVEL_CLOSING
}  // namespace

std::string_view canned_reply(HeadError e) { return kReplies[static_cast<size_t>(e)]; }

}  // namespace sorvel::http
