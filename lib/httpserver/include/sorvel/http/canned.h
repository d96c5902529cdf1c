// The server's own replies to request heads it cannot accept: fixed texts,
// always "HTTP/1.1", no date, no length, body up to the end of the connection.
#pragma once

#include <string_view>

#include "sorvel/http/head_error.h"

namespace sorvel::http {

// The reply, byte for byte ("" for none).
std::string_view canned_reply(HeadError e);

}  // namespace sorvel::http
