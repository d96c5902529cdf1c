/*
 * Decides from the request headers and the modification time whether content is served, refused
 * with 412 or answered with 304, and which Range applies. Each check function reduces one header
 * to a Condition, and check_conditions combines them so that a tag header displaces its date
 * counterpart. Since no tag matches, a tag list matters only for a "*" found while walking it.
 */
#include "sorvel/fileserver/conditions.h"

#include "sorvel/base/http_date.h"
#include "sorvel/base/text.h"

namespace sorvel::fileserver {
namespace {

std::string_view trim(std::string_view s) { return sorvel::trim(s, kHttpWhitespace); }

// Reads one entity tag at the start of s: its length, 0 when there is none.
size_t scan_tag(std::string_view s) {
  // A weak tag's prefix counts towards the length: W/"a" gives 5. The prefix is taken only when
  // both its characters are present, so the subtraction below cannot wrap.
  size_t start = s.substr(0, 2) == "W/" ? 2 : 0;
  if (s.size() - start < 2 || s[start] != '"') return 0;
  for (size_t i = start + 1; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '"') return i + 1;
    if (!(c == 0x21 || (c >= 0x23 && c <= 0x7E) || c >= 0x80)) return 0;
  }
  return 0;
}

// m cut to whole seconds is not later than the date in value; nullopt when
// the value is no date.
std::optional<bool> not_later_than(ModTime m, std::string_view value) {
  std::optional<int64_t> t = parse_http_date(value);
  if (!t) return std::nullopt;
  // Only whole seconds count, as an HTTP date has no fraction: 100.9 s is not later than 100 s.
  return m.sec <= *t;
}

Condition check_if_match(const http::RequestHeaders& h) {
  const std::string_view* v = h.get("If-Match");
  if (v == nullptr) return Condition::absent;
  return walk_entity_tags(*v) == TagWalk::star ? Condition::holds : Condition::fails;
}

Condition check_if_unmodified_since(const http::RequestHeaders& h, ModTime m) {
  const std::string_view* v = h.get("If-Unmodified-Since");
  if (v == nullptr || !m.usable()) return Condition::absent;
  std::optional<bool> ok = not_later_than(m, *v);
  if (!ok) return Condition::absent;
  return *ok ? Condition::holds : Condition::fails;
}

Condition check_if_none_match(const http::RequestHeaders& h) {
  const std::string_view* v = h.get("If-None-Match");
  if (v == nullptr) return Condition::absent;
  return walk_entity_tags(*v) == TagWalk::star ? Condition::fails : Condition::holds;
}

// Whether a present If-Range keeps the Range.
bool if_range_keeps(std::string_view value, ModTime m) {
  if (reads_as_entity_tag(value)) return false;
  if (m.is_unknown()) return false;
  std::optional<int64_t> t = parse_http_date(value);
  // Equality is required here, not "not later", because a range is only useful to a client that
  // holds the other bytes of this same content.
  return t && *t == m.sec;
}

}  // namespace

// Steps over tags, blanks and commas until a "*", the end or something unreadable; "a", *
// therefore gives star. Each round shortens s or returns, so the loop ends.
TagWalk walk_entity_tags(std::string_view s) {
  while (true) {
    s = trim(s);
    if (s.empty()) return TagWalk::empty;
    if (s[0] == ',') {
      s.remove_prefix(1);
      continue;
    }
    if (s[0] == '*') return TagWalk::star;
    size_t n = scan_tag(s);
    if (n == 0) return TagWalk::malformed;
    s.remove_prefix(n);
  }
}

bool reads_as_entity_tag(std::string_view value) { return scan_tag(trim(value)) != 0; }

Condition check_if_modified_since(const http::RequestHeaders& h, ModTime m) {
  const std::string_view* v = h.get("If-Modified-Since");
  if (v == nullptr || !m.usable()) return Condition::absent;
  std::optional<bool> unchanged = not_later_than(m, *v);
  if (!unchanged) return Condition::absent;
  // The header asks for a change, so an unchanged file makes the condition fail, which callers
  // turn into 304.
  return *unchanged ? Condition::fails : Condition::holds;
}

Conditions check_conditions(const http::RequestHeaders& h, ModTime m) {
  Condition c = check_if_match(h);
  if (c == Condition::absent) c = check_if_unmodified_since(h, m);
  if (c == Condition::fails) return {Verdict::precondition_failed, {}};

  switch (check_if_none_match(h)) {
    case Condition::fails:
      return {Verdict::not_modified, {}};
    case Condition::absent:
      if (check_if_modified_since(h, m) == Condition::fails) return {Verdict::not_modified, {}};
      break;
    // A present If-None-Match settles the matter, and If-Modified-Since is not consulted.
    case Condition::holds:
      break;
  }

  Conditions out;
  if (const std::string_view* r = h.get("Range"); r != nullptr && !r->empty()) {
    const std::string_view* ir = h.get("If-Range");
    if (ir == nullptr || if_range_keeps(*ir, m)) out.range = *r;
  }
  return out;
}

}  // namespace sorvel::fileserver
