// The request's head as text for failure reports, with credentials masked.
#pragma once

#include <string>

#include "sorvel/http/request.h"

namespace sorvel::router {

// Request line, Host, Transfer-Encoding and the other header lines (sorted by
// name, values cleaned), then an empty line, all ending in CR LF; the lines of
// "Authorization", "Proxy-Authorization" and "Cookie" read "<Name>: *".
std::string request_dump(const http::Request& req);

}  // namespace sorvel::router
