// The conditional request headers (If-Match, If-Unmodified-Since,
// If-None-Match, If-Modified-Since, If-Range) evaluated against a file's
// modification time. This server sets no entity tag, so no tag ever matches.
#pragma once

#include <string_view>

#include "sorvel/fileserver/mod_time.h"
#include "sorvel/http/headers.h"

namespace sorvel::fileserver {

// What a conditional header says of the file: no such header (or one that
// cannot be read), the condition holds, or it fails.
enum class Condition { absent, holds, fails };

// Outcome of walking a list of entity tags.
enum class TagWalk { empty, star, malformed };
TagWalk walk_entity_tags(std::string_view value);
// True when the value begins (after blanks) with a whole entity tag.
bool reads_as_entity_tag(std::string_view value);

// If-Modified-Since alone (also used for folders).
Condition check_if_modified_since(const http::RequestHeaders& h, ModTime m);

enum class Verdict {
  proceed,              // serve the content, with `range`
  precondition_failed,  // 412
  not_modified,         // 304
};

struct Conditions {
  Verdict verdict = Verdict::proceed;
  std::string_view range;  // the Range value to apply ("" for none)
};

Conditions check_conditions(const http::RequestHeaders& h, ModTime m);

}  // namespace sorvel::fileserver
