#include "sorvel/base/header_name.h"

#include "sorvel/base/ascii.h"
#include "sorvel/base/byte_classes.h"

namespace sorvel {
namespace {

// The byte at a place that starts a word (upper) or continues one.
char canonical_at(char c, bool upper) { return upper ? to_upper(c) : to_lower(c); }

}  // namespace

void canonicalise_header_name(std::span<char> name) {
  bool upper = true;
  for (char& c : name) {
    c = canonical_at(c, upper);
    upper = c == '-';
  }
}

std::string canonical_header_name(std::string_view name) {
  std::string out(name);
  if (is_token(name)) canonicalise_header_name(out);  // any other name is used unchanged
  return out;
}

bool is_canonical_header_name(std::string_view name) {
  bool upper = true;
  bool changes = false;
  for (char c : name) {
    if (!is_token_char(static_cast<unsigned char>(c))) return true;  // such a name is used unchanged
    changes |= canonical_at(c, upper) != c;
    upper = c == '-';
  }
  return !changes;
}

}  // namespace sorvel
