// Contextual escaping: follows the HTML of a template's literal text to find
// the context of every action and attaches the escaper that context needs.
// Only element text (RCDATA of <title> and <textarea> included) is handled;
// an action anywhere else is an error, never unescaped output.
#pragma once

#include <string_view>
#include <vector>

#include "sorvel/base/error.h"
#include "sorvel/templating/parse.h"

namespace sorvel::templating {

// Attaches escapers to the field nodes of a parsed template. Errors read
// "html/template:<name>:<line>:<column>: <what>".
Error attach_escapers(std::string_view name, std::vector<Node>& nodes);

}  // namespace sorvel::templating
