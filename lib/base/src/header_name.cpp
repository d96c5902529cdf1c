/*
 * Checks header names and puts them in canonical case: upper case at the start and after each
 * hyphen, lower case elsewhere, so "content-TYPE" becomes "Content-Type". Both canonical functions
 * share canon_at and so agree on the form.
 */
#include "sorvel/base/header_name.h"

namespace sorvel {

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!is_token_char(c)) return false;
  return true;
}

namespace {
inline char canon_at(char c, bool upper) {
  if (upper && c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (!upper && c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}
}  // namespace

bool is_canonical_header_name(std::string_view name) {
  bool upper = true;
  bool changes = false;
  for (char c : name) {
    // Returning true here matches canonical_header_name, which hands back a name with a non-token
    // character as it came.
    if (!is_token_char(static_cast<unsigned char>(c))) return true;  // such a name is used unchanged
    changes |= canon_at(c, upper) != c;
    upper = c == '-';
  }
  return !changes;
}

std::string canonical_header_name(std::string_view name) {
  for (unsigned char c : name)
    if (!is_token_char(c)) return std::string(name);
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    c = canon_at(c, upper);
    upper = c == '-';
  }
  return out;
}

// Folds ASCII letters only; other bytes must be identical.
bool equal_fold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace sorvel
