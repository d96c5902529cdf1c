// The HTML text escaper.
#include "sorvel/templating/html_escape.h"

#include <gtest/gtest.h>

namespace sorvel::templating {
namespace {

// Escapes each input onto a string that already has content, which must survive, and checks that
// html_text_needs_escape agrees with whether the text changed.
TEST(HtmlTextEscaper, Table) {
  using namespace std::string_literals;
  struct Case {
    // These are std::string so that a NUL byte stays part of the text: "a\0b"s has three bytes,
    // and the middle one becomes U+FFFD.
    std::string in, want;
  } cases[] = {
      {"", ""},
      {"2026", "2026"},
      {"a<b>c", "a&lt;b&gt;c"},
      {"\"&'+", "&#34;&amp;&#39;&#43;"},
      {"a\0b"s,
       "a\xEF\xBF\xBD"
       "b"},
      {"\0"s, "\xEF\xBF\xBD"},
      {"&amp;", "&amp;amp;"},
      {"\xff\xfe<\xc3", "\xff\xfe&lt;\xc3"},  // invalid UTF-8 is copied as it is
      {"\xc3\xa9\xe2\x82\xac=-/", "\xc3\xa9\xe2\x82\xac=-/"},
      {"<<>>", "&lt;&lt;&gt;&gt;"},
  };
  for (const Case& c : cases) {
    std::string out = "prefix:";
    append_html_text_escaped(out, c.in);
    EXPECT_EQ(out, "prefix:" + c.want) << c.in;
    EXPECT_EQ(html_text_needs_escape(c.in), c.in != c.want) << c.in;
  }
}

}  // namespace
}  // namespace sorvel::templating
