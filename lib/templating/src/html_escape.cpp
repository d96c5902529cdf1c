#include "sorvel/templating/html_escape.h"

#include <array>

namespace sorvel::templating {
namespace {

// Replacement of each byte, empty when it stays. Every byte replaced is
// ASCII, so multi-byte sequences (valid or not) pass through untouched.
constexpr std::array<std::string_view, 256> kReplacements = [] {
  std::array<std::string_view, 256> t{};
  t['\0'] = "\xEF\xBF\xBD";
  t['"'] = "&#34;";
  t['&'] = "&amp;";
  t['\''] = "&#39;";
  t['+'] = "&#43;";
  t['<'] = "&lt;";
  t['>'] = "&gt;";
  return t;
}();

}  // namespace

bool html_text_needs_escape(std::string_view s) {
  for (char c : s)
    if (!kReplacements[static_cast<unsigned char>(c)].empty()) return true;
  return false;
}

void append_html_text_escaped(std::string& out, std::string_view s) {
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < s.size(); ++i) {
    std::string_view r = kReplacements[static_cast<unsigned char>(s[i])];
    if (r.empty()) continue;
    out.append(s.substr(run, i - run));
    out.append(r);
    run = i + 1;
  }
  out.append(s.substr(run));
}

}  // namespace sorvel::templating
