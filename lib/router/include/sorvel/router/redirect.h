// Router redirects: the trailing-slash redirect and the standard redirect.
#pragma once

#include <string>
#include <string_view>

#include "sorvel/router/context.h"

namespace sorvel::router {

// Redirects to the path with one final "/" more or less (301 GET, 307 other),
// behind a cleaned "X-Forwarded-Prefix" when the peer is a trusted proxy;
// then commits. Runs outside any handler chain.
void redirect_trailing_slash(Context& c);

// The standard redirect of a target with a code through resp: a target without
// scheme and host is resolved against the directory of path and cleaned;
// "Location" carries bytes of 128 and above as %xx; GET and HEAD get the
// HTML content type and GET a short link body, unless a content type was set.
void redirect(std::string_view method, std::string_view path, http::Response& resp, std::string_view target, int code);
// The same, against the request's method and decoded path.
void redirect(http::Request& req, http::Response& resp, std::string target, int code);

}  // namespace sorvel::router
