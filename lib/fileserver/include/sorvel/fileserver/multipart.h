// The multipart/byteranges body of an answer with several ranges: its
// boundary, the lines around each part, its length worked out in advance,
// and the writing of the body from the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "sorvel/base/error.h"
#include "sorvel/fileserver/range.h"
#include "sorvel/http/response.h"

namespace sorvel::fileserver {

inline constexpr size_t kBoundaryLen = 60;

// 30 bytes of the system's random source as 60 lower-case hexadecimal
// digits; an error when the source gives none.
Error make_boundary(std::string& out);

// Appends the lines before part i: its opening line, Content-Range,
// Content-Type and the empty line.
void append_part_head(std::string& out, size_t i, std::string_view boundary, ByteRange r, std::string_view type,
                      int64_t size);
// Appends the closing line after the last part.
void append_multipart_tail(std::string& out, std::string_view boundary);
// The whole body's length: the part lines and the ranges' bytes.
int64_t multipart_length(std::span<const ByteRange> ranges, std::string_view boundary, std::string_view type,
                         int64_t size);
// Writes the body, the ranges' bytes read from the open file fd. Ranges that
// lie close together are read at once, and lines and bytes go out in blocks.
// A failed write or a short read (the file shrank) ends the body early.
void write_multipart(http::Response& w, int fd, std::span<const ByteRange> ranges, std::string_view boundary,
                     std::string_view type, int64_t size);

}  // namespace sorvel::fileserver
