// The template parser: literal runs, field actions, comments, trim markers and
// the errors for everything else.
#include "sorvel/templating/parse.h"

#include <gtest/gtest.h>

namespace sorvel::templating {
namespace {

// Nodes in a short form: text as it is, a field as "<Name@line:column>".
std::string render(const std::vector<Node>& nodes) {
  std::string s;
  for (const Node& n : nodes) {
    // The bar marks a node boundary, so "a | b" stands for two text nodes, "a " and " b", whose
    // spaces are part of the text.
    if (!s.empty()) s += "|";
    if (n.kind == Node::Kind::text)
      s += n.text;
    else
      s += "<" + n.text + "@" + std::to_string(n.line) + ":" + std::to_string(n.column) + ">";
  }
  return s;
}

TEST(Parse, AcceptedTemplates) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"", ""},
      {"plain\ntext", "plain\ntext"},
      {"a{{.X}}b", "a|<X@1:3>|b"},
      {"{{ .Year }}", "<Year@1:3>"},
      {"{{\t.Year\n}}", "<Year@1:3>"},
      {"l1\n  <p>{{.Year}}</p>", "l1\n  <p>|<Year@2:7>|</p>"},
      {"{{.A}}{{.B_2}}", "<A@1:2>|<B_2@1:8>"},
      {"a  {{- .X -}}\n b", "a|<X@1:7>|b"},
      {"a {{-\t.X\n-}} b", "a|<X@1:6>|b"},
      {"a {{/* note */}} b", "a | b"},
      {"a {{- /* note */ -}} b", "a|b"},
      {"a{{/* two\nlines */}}\n{{.X}}", "a|\n|<X@3:2>"},
      {"  {{- /* x */}}", ""},
      {"{ {.X} }", "{ {.X} }"},
      {"}}", "}}"},
      {"a-}}", "a-}}"},
  };
  for (const Case& c : cases) {
    std::vector<Node> nodes;
    Error err = parse_template("t", c.text, nodes);
    // EXPECT rather than ASSERT, so one bad case does not hide the cases after it.
    EXPECT_FALSE(err) << c.text << ": " << err.text();
    EXPECT_EQ(render(nodes), c.want) << c.text;
  }
}

TEST(Parse, ErrorsNameTheTemplateAndLine) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"x\n{{if .X}}y{{end}}",
       "template: page.html:2: unsupported action \"{{if .X}}\": only a field of the data, such as {{.Name}}, is "
       "accepted"},
      {"{{.}}",
       "template: page.html:1: unsupported action \"{{.}}\": only a field of the data, such as {{.Name}}, "
       "is accepted"},
      {"\n\n\n{{.A.B}}",
       "template: page.html:4: unsupported action \"{{.A.B}}\": only a field of the data, such as {{.Name}}, is "
       "accepted"},
      {"{{.X | html}}",
       "template: page.html:1: unsupported action \"{{.X | html}}\": only a field of the data, "
       "such as {{.Name}}, is accepted"},
      {"{{$x}}",
       "template: page.html:1: unsupported action \"{{$x}}\": only a field of the data, such as "
       "{{.Name}}, is accepted"},
      {"{{-.X}}",
       "template: page.html:1: unsupported action \"{{-.X}}\": only a field of the data, such as "
       "{{.Name}}, is accepted"},
      {"{{.X-}}",
       "template: page.html:1: unsupported action \"{{.X-}}\": only a field of the data, such as "
       "{{.Name}}, is accepted"},
      {"{{.X\n}", "template: page.html:1: unclosed action"},
      {"a\nb {{.X", "template: page.html:2: unclosed action"},
      {"{{}}", "template: page.html:1: missing value for command"},
      {"\n{{  }}", "template: page.html:2: missing value for command"},
      {"\n\n{{/* never closed }}", "template: page.html:3: unclosed comment"},
      {"{{/* x */ }}", "template: page.html:1: comment ends before closing delimiter"},
      {"{{/* x */-}}", "template: page.html:1: comment ends before closing delimiter"},
  };
  for (const Case& c : cases) {
    std::vector<Node> nodes;
    Error err = parse_template("page.html", c.text, nodes);
    EXPECT_EQ(err.text(), c.want) << c.text;
  }
}

// Blank means nothing but white space is left once comments are dropped. A field makes a template
// non-blank whatever its value might be. The template set relies on this distinction when a second
// file has the name of an earlier one.
TEST(Parse, BlankTemplates) {
  struct Case {
    const char* text;
    bool blank;
  } cases[] = {{"", true}, {" \n\t", true}, {"{{/* c */}}\n", true}, {"x", false}, {"{{.X}}", false}};
  for (const Case& c : cases) {
    std::vector<Node> nodes;
    // ASSERT here, since is_blank says nothing useful about the nodes of a failed parse.
    ASSERT_FALSE(parse_template("t", c.text, nodes)) << c.text;
    EXPECT_EQ(is_blank(nodes), c.blank) << c.text;
  }
}

}  // namespace
}  // namespace sorvel::templating
