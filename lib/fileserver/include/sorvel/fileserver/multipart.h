// The multipart/byteranges body of an answer with several ranges: its
// boundary, the lines around each part, and its length worked out in advance.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "sorvel/base/error.h"
#include "sorvel/fileserver/range.h"

namespace sorvel::fileserver {

inline constexpr size_t kBoundaryLen = 60;

// 30 bytes of the system's random source as 60 lower-case hexadecimal
// digits; an error when the source gives none.
Error make_boundary(std::string& out);

// The lines before part i: its opening line, Content-Range, Content-Type and
// the empty line.
std::string part_head(size_t i, std::string_view boundary, ByteRange r, std::string_view type, int64_t size);
// The closing line after the last part.
std::string multipart_tail(std::string_view boundary);
// The whole body's length: the part lines and the ranges' bytes.
int64_t multipart_length(std::span<const ByteRange> ranges, std::string_view boundary, std::string_view type,
                         int64_t size);

}  // namespace sorvel::fileserver
