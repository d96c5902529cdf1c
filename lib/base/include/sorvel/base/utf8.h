// UTF-8 text: validity, the length in code points, and padding to a width
// counted in code points.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvel {

// True when the bytes are valid UTF-8 (no surrogates, no overlong forms).
bool valid_utf8(std::string_view s);
// The bytes of s that do not continue a sequence.
size_t code_points(std::string_view s);
// How many blanks pad s to width code points (none when it is that long).
size_t padding_to(std::string_view s, size_t width);
// s and then padding_to(s, width) blanks; longer text is kept whole.
std::string pad_right(std::string_view s, size_t width);

}  // namespace sorvel
