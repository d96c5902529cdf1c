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

namespace {
// Byte order, the first bytes compared on their own first: most names differ there.
int compare_names(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && a[0] != b[0])
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]) ? -1 : 1;
  return a.compare(b);
}
}  // namespace

HeaderSet::Place HeaderSet::place(std::string_view name) const {
  for (size_t i = 0; i < size_; ++i)
    if (int c = compare_names(entries_[i].name(), name); c >= 0) return Place{i, c == 0};
  return Place{size_, false};
}

const std::string* HeaderSet::find(std::string_view name) const {
  Place p = place(name);
  return p.found ? &entries_[p.at].value_ : nullptr;
}

const std::string* HeaderSet::get(std::string_view name) const {
  return with_canonical(name, [&](std::string_view n) { return find(n); });
}

size_t HeaderSet::run_end(size_t at, std::string_view name) const {
  while (at < size_ && entries_[at].name() == name) ++at;
  return at;
}

HeaderSet::Entry& HeaderSet::insert_at(size_t at, Key key) {
  if (size_ == entries_.size()) entries_.emplace_back();
  // The spare entry at size_ comes down to at, with the storage it kept.
  auto first = entries_.begin() + static_cast<ptrdiff_t>(at);
  auto spare = entries_.begin() + static_cast<ptrdiff_t>(size_);
  std::rotate(first, spare, spare + 1);
  ++size_;
  Entry& e = *first;
  e.fixed_ = key.fixed ? key.name : std::string_view();
  if (!key.fixed) e.own_.assign(key.name);
  e.token_ = key.fixed || is_token(key.name);
  return e;
}

void HeaderSet::erase(size_t from, size_t to) {
  if (from == to) return;
  // The taken-out entries move behind the ones in use and keep their storage.
  std::rotate(entries_.begin() + static_cast<ptrdiff_t>(from), entries_.begin() + static_cast<ptrdiff_t>(to),
              entries_.begin() + static_cast<ptrdiff_t>(size_));
  size_ -= to - from;
}

void HeaderSet::replace(Key key, std::string_view value) {
  Place p = place(key.name);
  if (!p.found) {
    insert_at(p.at, key).value_.assign(value);
    return;
  }
  entries_[p.at].value_.assign(value);
  erase(p.at + 1, run_end(p.at + 1, key.name));
}

void HeaderSet::append(Key key, std::string_view value) {
  Place p = place(key.name);
  insert_at(p.found ? run_end(p.at, key.name) : p.at, key).value_.assign(value);
}

void HeaderSet::drop(std::string_view name) {
  Place p = place(name);
  if (p.found) erase(p.at, run_end(p.at, name));
}

void HeaderSet::set(std::string_view name, std::string_view value) {
  with_canonical(name, [&](std::string_view n) {
    replace(Key{n, false}, value);
    return 0;
  });
}

void HeaderSet::add(std::string_view name, std::string_view value) {
  with_canonical(name, [&](std::string_view n) {
    append(Key{n, false}, value);
    return 0;
  });
}

void HeaderSet::del(std::string_view name) {
  with_canonical(name, [&](std::string_view n) {
    drop(n);
    return 0;
  });
}

}  // namespace sorvel::http
