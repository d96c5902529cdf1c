// The template parser: a template's text as a list of literal runs and field
// actions ({{.Name}}, default delimiters), with comments {{/* ... */}} and
// the trim markers "{{- " and " -}}". Any other action is a parse error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sorvel/base/error.h"

namespace sorvel::templating {

// How an action's value is escaped; attached by the escaping analysis.
enum class Escaper { none, html_text };

struct Node {
  enum class Kind { text, field };
  Kind kind = Kind::text;
  std::string text;  // the literal run, or the field's name
  int line = 1;      // where the node starts, from 1
  int column = 0;    // byte offset of a field reference within its line
  Escaper escaper = Escaper::none;
};

// Parses text into nodes (replacing out's contents). Errors read
// "template: <name>:<line>: <what>". Literal runs are never empty.
Error parse_template(std::string_view name, std::string_view text, std::vector<Node>& out);

// True when nodes hold nothing but blank text: such a template does not
// replace one of the same name that has content.
bool is_blank(const std::vector<Node>& nodes);

}  // namespace sorvel::templating
