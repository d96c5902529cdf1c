#include "header_snapshot.h"

#include <algorithm>

#include "sorvel/base/number.h"
#include "sorvel/http/tokens.h"

namespace sorvel::http::detail {

namespace {

// A handler's Content-Length: a decimal number of 0 or more, a sign allowed.
bool parse_announced(std::string_view s, int64_t& out) {
  int64_t v = 0;
  if (!parse_int64(s, v) || v < 0) return false;
  out = v;
  return true;
}

// The value as it goes on the wire: blanks and line ends at both ends
// dropped, each CR and LF inside it a blank (see put_value).
std::string_view trimmed_value(std::string_view v) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!v.empty() && space(v.front())) v.remove_prefix(1);
  while (!v.empty() && space(v.back())) v.remove_suffix(1);
  return v;
}

// Writes the trimmed value at to, each CR and LF a blank; returns its end.
char* put_value(char* to, std::string_view trimmed) {
  for (char c : trimmed) *to++ = c == '\r' || c == '\n' ? ' ' : c;
  return to;
}

}  // namespace

HeaderSnapshot::HeaderSnapshot() {
  lines_.reserve(1024);
  refs_.reserve(16);
  parts_.reserve(16);
}

bool HeaderSnapshot::same_fixed_entries(const HeaderSet& set) const {
  const HeaderSet::Entries entries = set.entries();
  if (!all_fixed_ || entries.size() != fixed_.size()) return false;
  for (size_t i = 0; i < entries.size(); ++i)
    if (!entries[i].is_fixed_as(fixed_[i].name, fixed_[i].value)) return false;
  return true;
}

void HeaderSnapshot::take(const HeaderSet& set) {
  // Lines and facts follow from the names and values alone.
  if (same_fixed_entries(set)) return;
  refs_.clear();
  fixed_.clear();
  all_fixed_ = true;
  fields_ = 0;
  facts_ = HeaderFacts{};
  std::string_view last_name;
  // The set keeps its entries sorted by name, each name's values in order.
  for (const HeaderSet::Entry& e : set.entries()) {
    const std::string_view name = e.name();
    const std::string_view value = e.value();
    bool first = name != last_name;  // first value under its name
    last_name = name;
    if (all_fixed_ && e.is_fixed()) {
      fixed_.push_back(FixedEntry{name, value});
    } else {
      all_fixed_ = false;
    }
    uint8_t field = 0;
    switch (name.size()) {
      case 4:
        facts_.date |= name == "Date";
        break;
      case 10:
        if (name == "Connection") {
          field = kConnectionField;
          facts_.connection = true;
          if (first) {
            facts_.connection_is_close = value == "close";
            facts_.connection_has_close = has_token(value, "close");
          }
        }
        break;
      case 12:
        if (name == "Content-Type") {
          field = kContentTypeField;
          facts_.content_type = true;
        }
        break;
      case 14:
        if (name == "Content-Length") {
          field = kContentLengthField;
          facts_.content_length = true;
          if (first) parse_announced(value, facts_.length);
        }
        break;
      case 16:
        if (first && name == "Content-Encoding") facts_.content_encoding = !value.empty();
        break;
      case 17:
        if (name == "Transfer-Encoding") {
          field = kTransferEncodingField;
          if (first) {
            facts_.transfer_encoding = !value.empty();
            facts_.transfer_chunked = value == "chunked";
          }
        }
        break;
      default:
        break;
    }
    if (!e.is_token()) continue;
    // Where the line will stand: "Name: value\r\n".
    const uint32_t begin = refs_.empty() ? 0 : refs_.back().end;
    const std::string_view shown = e.is_clean() ? value : trimmed_value(value);
    const auto length = static_cast<uint32_t>(name.size() + shown.size() + 4);
    refs_.push_back(Line{begin, begin + length, field});
    fields_ |= field;
    parts_.push_back(Part{name, shown, e.is_clean()});
  }
  // The lines, written into their places in one go.
  lines_.resize(refs_.empty() ? 0 : refs_.back().end);
  char* to = lines_.data();
  for (const Part& part : parts_) {
    to = std::copy(part.name.begin(), part.name.end(), to);
    *to++ = ':';
    *to++ = ' ';
    to = part.clean ? std::copy(part.value.begin(), part.value.end(), to) : put_value(to, part.value);
    *to++ = '\r';
    *to++ = '\n';
  }
  parts_.clear();  // its views are into the set
}

void HeaderSnapshot::append_lines(std::string& out, uint8_t left_out) const {
  if ((fields_ & left_out) == 0) {
    out.append(lines_);  // nothing to leave out: all the lines at once
    return;
  }
  for (const Line& l : refs_)
    if ((l.field & left_out) == 0) out.append(lines_, l.begin, l.end - l.begin);
}

}  // namespace sorvel::http::detail
