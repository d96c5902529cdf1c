// Header fields: the request's (views into the connection's buffer, in order
// of arrival) and the response's header set (owned names and values).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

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
  bool has(std::string_view name) const { return get(name) != nullptr; }
  // Replaces every value of the name by this one.
  void set(std::string_view name, std::string_view value);
  void add(std::string_view name, std::string_view value);
  void del(std::string_view name);
  void clear() { size_ = 0; }
  bool empty() const { return size_ == 0; }
  // Entries in insertion order (several entries may share a name).
  std::span<const Entry> entries() const { return {entries_.data(), size_}; }

 private:
  Entry& append(std::string_view name, std::string_view value);
  // Drops the entries under name at index from and after, keeping order.
  void drop_from(size_t from, std::string_view name);

  std::vector<Entry> entries_;  // [0, size_) in use, the rest kept for reuse
  size_t size_ = 0;
};

}  // namespace sorvel::http
