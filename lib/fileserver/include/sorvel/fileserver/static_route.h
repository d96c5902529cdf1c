// The static asset route: GET and HEAD of a URL prefix followed by a file
// path, answered from a folder of the working directory at request time.
#pragma once

#include <string_view>

#include "sorvel/fileserver/folder.h"
#include "sorvel/router/router.h"

namespace sorvel::fileserver {

// The display name of the static handler in the route lines.
inline constexpr std::string_view kStaticHandlerName = "sorvel::fileserver::StaticHandler";

// Registers GET then HEAD "<url_prefix>*filepath" over folder. A prefix that
// holds ":" or "*" is an error, as is a route the router refuses. Nothing on
// disk is looked at here.
Error static_route(router::Router& r, std::string_view url_prefix, std::string_view folder);

// The handler of both routes (exposed for tests).
router::HandlerFunc make_static_handler(std::string_view absolute_prefix, std::string_view folder);

// Removes the prefix from the decoded and the raw path and calls the file
// server, or answers the plain 404 page when a byte of the prefix was sent
// percent-encoded. opened: a handle already open in the folder, which the
// file server may take over (or nullptr).
void strip_prefix_and_serve(http::Response& w, const http::Request& req, std::string_view prefix,
                            std::string_view folder, Opened* opened = nullptr);

}  // namespace sorvel::fileserver
