// Header fields: the request's (views into the connection's buffer, in order
// of arrival), the response's header set (owned names and values) and the
// header names fixed when the program is compiled.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sorvel/base/header_name.h"

namespace sorvel::http {

// A request header field; name already in canonical form where it had one.
struct Field {
  std::string_view name;
  std::string_view value;
};

class RequestHeaders {
 public:
  // First value under the name (compared byte for byte, so pass the
  // canonical form), or nullptr.
  const std::string_view* get(std::string_view name) const;
  bool has(std::string_view name) const { return get(name) != nullptr; }
  std::vector<Field>& fields() { return fields_; }
  const std::vector<Field>& fields() const { return fields_; }

 private:
  std::vector<Field> fields_;
};

// A header name fixed when the program is compiled, held in its canonical
// form: a name that is not a token does not compile, and the header set files
// this one as it is, without checking or converting it.
class HeaderName {
 public:
  static constexpr size_t kMax = 48;
  consteval HeaderName(std::string_view name) : size_(name.size()) {
    if (!is_token(name) || name.size() > kMax) throw "a header name is a token of at most 48 bytes";
    name.copy(text_.data(), size_);
    canonicalise_header_name(std::span<char>(text_.data(), size_));
  }
  constexpr std::string_view view() const { return {text_.data(), size_}; }

 private:
  std::array<char, kMax> text_{};
  size_t size_;
};

// The response's header set: names mapped to ordered lists of values. Names
// given to set/add/get/del are turned into their canonical header name.
// Cleared entries keep their storage, so a set reused from one answer to
// the next stops allocating.
class HeaderSet {
 public:
  struct Entry {
    std::string name;
    std::string value;
  };

  // First value under the name, or nullptr.
  const std::string* get(std::string_view name) const;
  const std::string* get(const HeaderName& name) const { return find(name.view()); }
  bool has(std::string_view name) const { return get(name) != nullptr; }
  bool has(const HeaderName& name) const { return get(name) != nullptr; }
  // Replaces every value of the name by this one.
  void set(std::string_view name, std::string_view value);
  void set(const HeaderName& name, std::string_view value) { replace(name.view(), value); }
  void add(std::string_view name, std::string_view value);
  void del(std::string_view name);
  void del(const HeaderName& name) { drop_from(0, name.view()); }
  void clear() { size_ = 0; }
  bool empty() const { return size_ == 0; }
  // Entries in insertion order (several entries may share a name).
  std::span<const Entry> entries() const { return {entries_.data(), size_}; }

 private:
  // The same with a name in canonical form.
  const std::string* find(std::string_view name) const;
  void replace(std::string_view name, std::string_view value);
  Entry& append(std::string_view name, std::string_view value);
  // Drops the entries under name at index from and after, keeping order.
  void drop_from(size_t from, std::string_view name);

  std::vector<Entry> entries_;  // [0, size_) in use, the rest kept for reuse
  size_t size_ = 0;
};

}  // namespace sorvel::http
