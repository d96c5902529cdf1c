#include "sorvel/http/headers.h"

#include <algorithm>

#include "sorvel/base/header_name.h"

namespace sorvel::http {

const std::string_view* RequestHeaders::get(std::string_view name) const {
  for (const Field& f : fields_)
    if (f.name == name) return &f.value;
  return nullptr;
}

std::vector<std::string_view> RequestHeaders::values(std::string_view name) const {
  std::vector<std::string_view> out;
  for (const Field& f : fields_)
    if (f.name == name) out.push_back(f.value);
  return out;
}

namespace {
// Canonical form without allocating when the name already has it.
template <typename F>
auto with_canonical(std::string_view name, F&& f) {
  if (is_canonical_header_name(name)) return f(name);
  std::string c = canonical_header_name(name);
  return f(std::string_view(c));
}
}  // namespace

const std::string* HeaderSet::get(std::string_view name) const {
  return with_canonical(name, [&](std::string_view n) -> const std::string* {
    for (const Entry& e : entries_)
      if (e.name == n) return &e.value;
    return nullptr;
  });
}

void HeaderSet::set(std::string_view name, std::string_view value) {
  with_canonical(name, [&](std::string_view n) {
    bool placed = false;
    auto it = std::remove_if(entries_.begin(), entries_.end(), [&](Entry& e) {
      if (e.name != n) return false;
      if (!placed) {
        e.value.assign(value);
        placed = true;
        return false;
      }
      return true;
    });
    entries_.erase(it, entries_.end());
    if (!placed) entries_.push_back(Entry{std::string(n), std::string(value)});
    return 0;
  });
}

void HeaderSet::add(std::string_view name, std::string_view value) {
  with_canonical(name, [&](std::string_view n) {
    entries_.push_back(Entry{std::string(n), std::string(value)});
    return 0;
  });
}

void HeaderSet::del(std::string_view name) {
  with_canonical(name, [&](std::string_view n) {
    std::erase_if(entries_, [&](const Entry& e) { return e.name == n; });
    return 0;
  });
}

}  // namespace sorvel::http
