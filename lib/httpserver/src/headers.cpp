/*
 * Looks up request fields and keeps a header set sorted by name. order_ holds indices into pool_:
 * the first size_ are the entries in use, the rest are spares whose storage is used again. place
 * finds where a name stands or belongs, and it relies on the sorting, so a change must keep the
 * order and leave equal names side by side. Text marked fixed is held as a view and must outlive
 * its use; other text is copied.
 */
#include "sorvel/http/headers.h"

#include <algorithm>

#include "sorvel/base/header_name.h"

namespace sorvel::http {

// Names are compared exactly, so name must be in canonical form; of repeated fields the first
// wins. The pointer leads into the field list, so a change to the list can invalidate it.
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
  // f gets a view of this local buffer, good only during the call, so it must copy a name it
  // keeps.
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

HeaderSet::Place HeaderSet::place(std::string_view name) const {
  // Names often come in their order (the page headers do): past the last one, nothing to search.
  if (size_ == 0 || compare_names(at(size_ - 1).name(), name) < 0) return Place{size_, false};
  for (size_t i = 0; i < size_; ++i)
    if (int c = compare_names(at(i).name(), name); c >= 0) return Place{i, c == 0};
  return Place{size_, false};
}

std::optional<std::string_view> HeaderSet::find(std::string_view name) const {
  Place p = place(name);
  if (!p.found) return std::nullopt;
  return at(p.at).value();
}

std::optional<std::string_view> HeaderSet::get(std::string_view name) const {
  return with_canonical(name, [&](std::string_view n) { return find(n); });
}

size_t HeaderSet::run_end(size_t i, std::string_view name) const {
  while (i < size_ && at(i).name() == name) ++i;
  return i;
}

void HeaderSet::assign(Entry& e, Value value) {
  e.fixed_value_ = value.fixed;
  if (value.fixed) {
    e.value_view_ = value.text;
  } else {
    e.own_value_.assign(value.text);
  }
}

void HeaderSet::insert_at(size_t i, Key key, Value value) {
  if (size_ == pool_.size()) {
    pool_.emplace_back();
    order_.push_back(static_cast<uint32_t>(pool_.size() - 1));
  }
  // The first spare entry, with the storage it kept, takes place i.
  const uint32_t spare = order_[size_];
  // The shift overwrites the spare's slot, so its index is read first. With order_ {2, 0, 1},
  // size_ 2 and i 1, the spare is 1 and order_ ends as {2, 1, 0}.
  std::copy_backward(order_.begin() + static_cast<ptrdiff_t>(i), order_.begin() + static_cast<ptrdiff_t>(size_),
                     order_.begin() + static_cast<ptrdiff_t>(size_) + 1);
  order_[i] = spare;
  ++size_;
  Entry& e = pool_[spare];
  e.fixed_ = key.fixed ? key.name : std::string_view();
  if (!key.fixed) e.own_.assign(key.name);
  e.token_ = key.fixed || is_token(key.name);
  assign(e, value);
}

// Entries are reordered, not destroyed: taking place 1 out of {3, 1, 0} gives {3, 0, 1} with size_
// 2.
void HeaderSet::erase(size_t from, size_t to) {
  if (from == to) return;
  // The taken-out entries go behind the ones in use.
  std::rotate(order_.begin() + static_cast<ptrdiff_t>(from), order_.begin() + static_cast<ptrdiff_t>(to),
              order_.begin() + static_cast<ptrdiff_t>(size_));
  size_ -= to - from;
}

void HeaderSet::replace(Key key, Value value) {
  Place p = place(key.name);
  if (!p.found) {
    insert_at(p.at, key, value);
    return;
  }
  assign(pool_[order_[p.at]], value);
  // The first entry keeps its place and name; further values under the name go.
  erase(p.at + 1, run_end(p.at + 1, key.name));
}

void HeaderSet::set_fixed(std::span<const FixedField> fields) {
  // order_ counts the spares too, so an emptied set that once held enough entries takes the short
  // way, which relies on the names' order.
  if (size_ == 0 && fields.size() <= order_.size()) {
    // Rising names into an empty set: each goes past the one before.
    for (const FixedField& f : fields) append_spare(f.name->view(), f.value.view());
    return;
  }
  for (const FixedField& f : fields) set(*f.name, f.value);
}

bool HeaderSet::set_if_absent(const HeaderName& name, const HeaderValue& value) {
  if (append_fixed_past_last(name.view(), value.view())) return true;
  Place p = place(name.view());
  // A name already there counts even when its value is empty.
  if (p.found) return false;
  insert_at(p.at, Key{name.view(), true}, Value{value.view(), true});
  return true;
}

void HeaderSet::append(Key key, Value value) {
  Place p = place(key.name);
  // Goes behind the last value of the same name, so that values keep the order they were added in.
  insert_at(p.found ? run_end(p.at, key.name) : p.at, key, value);
}

void HeaderSet::drop(std::string_view name) {
  Place p = place(name);
  if (p.found) erase(p.at, run_end(p.at, name));
}

void HeaderSet::set(std::string_view name, std::string_view value) {
  with_canonical(name, [&](std::string_view n) {
    // n may point into with_canonical's buffer; the false flag makes the entry copy it.
    replace(Key{n, false}, Value{value, false});
    return 0;
  });
}

void HeaderSet::add(std::string_view name, std::string_view value) {
  with_canonical(name, [&](std::string_view n) {
    append(Key{n, false}, Value{value, false});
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
