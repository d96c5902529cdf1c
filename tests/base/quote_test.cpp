// Double-quoted and back-quoted text.
#include "sorvel/base/quote.h"

#include <gtest/gtest.h>

namespace sorvel {
namespace {

// Checks two quoting functions against tables of input bytes and the exact text each must give.
// The first table requires quote to wrap every row in double quotes, copying printable UTF-8 as it
// stands and escaping controls, invisible code points and broken sequences. The second requires
// quote_alt to use back quotes where the text can stand in them unescaped, and the double-quoted
// form elsewhere.
TEST(Quote, Escapes) {
  struct Case {
    // A std::string can carry a NUL: the row built with length 3 keeps all its bytes, where the
    // bare literal would convert to an empty text.
    std::string in;
    const char* out;
  } cases[] = {
      {"", R"("")"},
      {"/", R"("/")"},
      {"/a b?q=%20", R"("/a b?q=%20")"},
      {"\"", R"("\"")"},
      {"\\", R"("\\")"},
      {"\n", R"("\n")"},
      {"\a\b\f\r\t\v", R"("\a\b\f\r\t\v")"},
      {std::string("\0\x01\x1f", 3), R"("\x00\x01\x1f")"},
      {"\x7f", R"("\x7f")"},
      {"\xff", R"("\xff")"},
      {"\xc3\xa9", "\"\xc3\xa9\""},                  // é stays
      {"\xc2\xa0", R"("\u00a0")"},                   // no-break space
      {"\xc2\x85", R"("\u0085")"},                   // C1 control
      {"\xe2\x80\x8b", R"("\u200b")"},               // zero-width space (Cf)
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // emoji (So)
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},       // language tag (Cf)
      {"\xc3", R"("\xc3")"},                         // truncated
      {"\xc3(", R"("\xc3(")"},
      {"\xe2\x82", R"("\xe2\x82")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},                                             // overlong
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},                                     // surrogate
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},                             // above U+10FFFF
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},                                      // U+FFFD itself is a symbol
      {"\xcc\x81", "\"\xcc\x81\""},                                              // combining mark
      {"/ab\"cd\\e\nf\xc3\xa9gh\x01", "\"/ab\\\"cd\\\\e\\nf\xc3\xa9gh\\x01\""},  // plain runs between the others
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(quote(c.in), c.out);
  }
}

// A tab may stay inside back quotes, while a back quote, a newline, DEL, an invalid byte or U+FEFF
// forces double quotes.
TEST(Quote, BackquotedWhenPossible) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"index.html", "`index.html`"}, {"a\tb", "`a\tb`"},    {"", "``"},
      {"\xc3\xa9", "`\xc3\xa9`"},     {"a`b", R"("a`b")"},   {"a\nb", R"("a\nb")"},
      {"\x7f", R"("\x7f")"},          {"\xff", R"("\xff")"}, {"\xef\xbb\xbf", R"("\ufeff")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(quote_alt(c.in), c.out);
  }
}

}  // namespace
}  // namespace sorvel
