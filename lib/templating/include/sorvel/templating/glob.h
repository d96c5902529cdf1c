// Glob patterns over slash-separated names: matching one name, and listing
// the entries of an embedded file system that a pattern matches, one folder
// level at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sorvel/base/embed_fs.h"
#include "sorvel/base/error.h"

namespace sorvel::templating {

// The error of a malformed pattern.
inline constexpr std::string_view kBadPattern = "syntax error in pattern";

struct MatchResult {
  bool matched = false;
  Error err;  // set only for a malformed pattern
};

// Matches the whole of name against pattern: "*" any run of characters other
// than "/", "?" one such character, "[...]" a class of characters (ranges
// "a-z", negated by a leading "^"), "\" quotes the next character. Characters
// are UTF-8 code points. A malformed pattern is reported even when the name
// does not match.
MatchResult glob_match(std::string_view pattern, std::string_view name);

// Appends to out the names of fs that pattern matches, in listing order: each
// folder level of the pattern is matched against the entries of the folders
// that the level above matched. A folder that cannot be read contributes
// nothing. Names carry no final "/", also for folders.
Error glob_fs(const EmbedFS& fs, std::string_view pattern, std::vector<std::string>& out);

}  // namespace sorvel::templating
