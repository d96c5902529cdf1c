// Content sniffing: the media type of a body that comes without one, decided
// from its first 512 bytes by an ordered table of signatures.
#pragma once

#include <cstddef>
#include <string_view>

namespace sorvel {

// Only this many leading bytes of the data are looked at.
inline constexpr size_t kSniffLen = 512;

// The media type of the data; "application/octet-stream" when no signature
// matches. Pure: the returned view points to static storage.
std::string_view sniff_content_type(std::string_view data);

}  // namespace sorvel
