#include "sorvel/http/headers.h"

#include <algorithm>

#include "sorvel/base/header_name.h"

namespace sorvel::http {

const std::string_view* RequestHeaders::get(std::string_view name) const {
  for (const Field& f : fields_)
    if (f.name == name) return &f.value;
  return nullptr;
}

namespace {
// Canonical form without allocating for names of ordinary length.
template <typename F>
auto with_canonical(std::string_view name, F&& f) {
  if (is_canonical_header_name(name)) return f(name);
  char buf[128];
  if (name.size() <= sizeof buf) {
    // Only token names get here: letters change case, nothing else.
    std::span<char> copy(buf, name.size());
    std::copy(name.begin(), name.end(), copy.begin());
    canonicalise_header_name(copy);
    return f(std::string_view(copy.data(), copy.size()));
  }
  std::string c = canonical_header_name(name);
  return f(std::string_view(c));
}
}  // namespace

const std::string* HeaderSet::find(std::string_view name) const {
  for (size_t i = 0; i < size_; ++i)
    if (entries_[i].name == name) return &entries_[i].value;
  return nullptr;
}

const std::string* HeaderSet::get(std::string_view name) const {
  return with_canonical(name, [&](std::string_view n) { return find(n); });
}

HeaderSet::Entry& HeaderSet::append(std::string_view name, std::string_view value) {
  if (size_ == entries_.size()) entries_.emplace_back();
  Entry& e = entries_[size_++];
  e.name.assign(name);
  e.value.assign(value);
  return e;
}

void HeaderSet::drop_from(size_t from, std::string_view name) {
  size_t kept = from;
  for (size_t i = from; i < size_; ++i) {
    if (entries_[i].name == name) continue;
    if (kept != i) std::swap(entries_[kept], entries_[i]);  // the dropped ones keep their storage
    ++kept;
  }
  size_ = kept;
}

void HeaderSet::replace(std::string_view name, std::string_view value) {
  for (size_t i = 0; i < size_; ++i)
    if (entries_[i].name == name) {
      entries_[i].value.assign(value);
      drop_from(i + 1, name);
      return;
    }
  append(name, value);
}

void HeaderSet::set(std::string_view name, std::string_view value) {
  with_canonical(name, [&](std::string_view n) {
    replace(n, value);
    return 0;
  });
}

void HeaderSet::add(std::string_view name, std::string_view value) {
  with_canonical(name, [&](std::string_view n) {
    append(n, value);
    return 0;
  });
}

void HeaderSet::del(std::string_view name) {
  with_canonical(name, [&](std::string_view n) {
    drop_from(0, n);
    return 0;
  });
}

}  // namespace sorvel::http
