// The request target taken apart: "*", origin form ("/path?query"), absolute
// form ("http://host/path") and, for CONNECT, authority form ("host:443").
// Pure: views point into the target or into the scratch strings.
#pragma once

#include <string>
#include <string_view>

namespace sorvel::http {

struct TargetParts {
  std::string_view scheme;     // lower case; absolute form only
  std::string_view host;       // decoded; absolute and authority form only
  std::string_view path;       // percent-decoded
  std::string_view raw_path;   // the path as written when it differs from the standard encoding of path
  std::string_view raw_query;  // after the first "?"
  bool has_query = false;
};

// Storage for decoded parts; reused from one request to the next.
struct TargetScratch {
  std::string scheme;
  std::string host;
  std::string path;
};

// False when the target is not acceptable (empty, control bytes, no "/" at the
// start of a path without scheme, a malformed escape or host).
bool parse_target(std::string_view target, bool authority_form, TargetScratch& scratch, TargetParts& out);

// The path as the standard encoding writes it would equal raw: every byte
// outside A-Z a-z 0-9 - _ . ~ $ & + , / : ; = @ as "%XX" in upper case.
bool is_standard_path_encoding(std::string_view raw);

}  // namespace sorvel::http
