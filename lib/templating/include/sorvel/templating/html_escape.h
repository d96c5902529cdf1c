// The HTML text escaper: the escaping of a value written into the text of an
// element.
#pragma once

#include <string>
#include <string_view>

namespace sorvel::templating {

// True when the escaper would change s.
bool html_text_needs_escape(std::string_view s);

// Appends s to out with NUL as U+FFFD and '"', '&', '\'', '+', '<', '>' as
// "&#34;", "&amp;", "&#39;", "&#43;", "&lt;", "&gt;"; every other byte,
// invalid UTF-8 included, is copied unchanged.
void append_html_text_escaped(std::string& out, std::string_view s);

}  // namespace sorvel::templating
