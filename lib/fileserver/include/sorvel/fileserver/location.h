// The relative "Location" of the file server's redirects: the way from the
// URL path the client asked for to the decoded path it should ask for next,
// as the client will resolve it.
#pragma once

#include <string>
#include <string_view>

namespace sorvel::fileserver {

// A relative reference that, resolved against the URL path from and then
// percent-decoded, gives the path to. from is decoded; from_raw is the same
// path as the client wrote it, or "" when it is the standard encoding of
// from; both begin with "/", as does to. The way climbs ("../") only through
// the folders the client wrote ("/", not "%2F"), keeps to the folders that
// from and to share, and writes the rest in the standard path encoding,
// behind "./" where its first segment could be read as a scheme or an
// authority, or is empty.
std::string relative_location(std::string_view from, std::string_view from_raw, std::string_view to);

}  // namespace sorvel::fileserver
