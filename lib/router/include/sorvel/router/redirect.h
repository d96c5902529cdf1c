// Router redirects: the trailing-slash redirect and the standard redirect.
#pragma once

#include <string>

#include "sorvel/router/context.h"

namespace sorvel::router {

// Redirects to the path with one final "/" more or less (301 GET, 307 other).
void redirect_trailing_slash(Context& c);
// The standard redirect of a target with a code, through the response.
void redirect(http::Request& req, http::Response& resp, std::string target, int code);

}  // namespace sorvel::router
