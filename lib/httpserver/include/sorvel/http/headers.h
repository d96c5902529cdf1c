// Header fields: the request's (views into the connection's buffer, in order
// of arrival), the response's header set (names and values of its own, or
// fixed ones) and the header names and values fixed when the program is
// compiled.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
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

// A header name fixed when the program is compiled: the compiler checks that
// it is a token in canonical form, and the header set files it as it is,
// without checking or copying it. Its text has static storage, as the text
// of every constant expression has.
class HeaderName {
 public:
  consteval HeaderName(std::string_view name) : name_(name) {
    if (!is_token(name) || !is_canonical_header_name(name)) throw "a fixed header name is a token in canonical form";
  }
  constexpr std::string_view view() const { return name_; }

 private:
  std::string_view name_;
};

// A header value fixed when the program is compiled: the compiler checks
// that it goes on the wire as it is (no CR or LF in it, no blank or tab at
// either end), and the header set keeps it without copying it. Its text has
// static storage, as a fixed header name's has.
class HeaderValue {
 public:
  consteval HeaderValue(std::string_view value) : value_(value) {
    auto edge = [](char c) { return c == ' ' || c == '\t'; };
    if (value.find_first_of("\r\n") != std::string_view::npos ||
        (!value.empty() && (edge(value.front()) || edge(value.back()))))
      throw "a fixed header value goes on the wire as it is";
  }
  constexpr std::string_view view() const { return value_; }

 private:
  std::string_view value_;
};

namespace detail {
// A header name's canonical form, made by the compiler; as a template
// argument it is an object of static storage.
struct CanonicalText {
  char text[48] = {};
  size_t size = 0;
  consteval CanonicalText(std::string_view name) : size(name.size()) {
    if (name.size() > sizeof text || !is_token(name)) throw "a fixed header name is a token of at most 48 bytes";
    name.copy(text, size);
    canonicalise_header_name(std::span<char>(text, size));
  }
  template <size_t N>
  consteval CanonicalText(const char (&name)[N]) : CanonicalText(std::string_view(name, N - 1)) {}
};
}  // namespace detail

// The fixed header name of any spelling of a name:
// canonical_name<"X-XSS-Protection"> files as "X-Xss-Protection".
template <detail::CanonicalText N>
inline constexpr HeaderName canonical_name{std::string_view(N.text, N.size)};

// A fixed header name with a fixed value.
struct FixedField {
  const HeaderName* name;
  HeaderValue value;
};

// Fixed fields whose names rise strictly in byte order (the order a header
// set keeps), checked by the compiler: a header set takes them in one go.
template <size_t N>
class FixedFields {
 public:
  consteval FixedFields(const std::array<FixedField, N>& fields) : fields_(fields) {
    for (size_t i = 1; i < N; ++i)
      if (!(fields[i - 1].name->view() < fields[i].name->view())) throw "fixed fields rise strictly by name";
  }
  constexpr std::span<const FixedField> view() const { return fields_; }

 private:
  std::array<FixedField, N> fields_;
};

// The response's header set: names mapped to ordered lists of values, kept
// sorted by name in byte order as they are set (the order of an answer's
// lines), the values of one name in the order they were added. Names given
// as text to set/add/get/del are turned into their canonical header name.
// Cleared entries keep their storage, so a set reused from one answer to the
// next stops allocating.
class HeaderSet {
 public:
  class Entry {
   public:
    std::string_view name() const { return fixed_.empty() ? std::string_view(own_) : fixed_; }
    std::string_view value() const { return fixed_value_ ? value_view_ : std::string_view(own_value_); }
    // False for a name that is empty or holds a byte outside the token characters.
    bool is_token() const { return token_; }
    // The value goes on the wire as it is (a fixed value).
    bool is_clean() const { return fixed_value_; }
    // Name and value are both fixed: texts of static storage that never
    // change, so an entry with the same two views has the same bytes.
    bool is_fixed() const { return !fixed_.empty() && fixed_value_; }
    // A fixed entry of these very texts (the same views, not only the same bytes).
    bool is_fixed_as(std::string_view name, std::string_view value) const {
      return fixed_value_ && fixed_.data() == name.data() && fixed_.size() == name.size() &&
             value_view_.data() == value.data() && value_view_.size() == value.size();
    }

   private:
    friend class HeaderSet;
    std::string_view fixed_;       // a fixed name's text, or empty
    std::string own_;              // otherwise the set's copy of the name
    std::string_view value_view_;  // a fixed value's text
    std::string own_value_;        // otherwise the set's copy of the value
    bool fixed_value_ = false;
    bool token_ = false;
  };

  // First value under the name, or nothing.
  std::optional<std::string_view> get(std::string_view name) const;
  std::optional<std::string_view> get(const HeaderName& name) const { return find(name.view()); }
  bool has(std::string_view name) const { return get(name).has_value(); }
  bool has(const HeaderName& name) const { return get(name).has_value(); }
  // Replaces every value of the name by this one.
  void set(std::string_view name, std::string_view value);
  void set(const HeaderName& name, std::string_view value) { replace(Key{name.view(), true}, Value{value, false}); }
  void set(const HeaderName& name, const HeaderValue& value) {
    if (!append_fixed_past_last(name.view(), value.view())) replace(Key{name.view(), true}, Value{value.view(), true});
  }
  // Sets each field as set() one after another would; into an empty set they
  // go without a search.
  template <size_t N>
  void set(const FixedFields<N>& fields) {
    set_fixed(fields.view());
  }
  // Sets the name to the value unless it has one already; false when it had.
  bool set_if_absent(const HeaderName& name, const HeaderValue& value);
  void add(std::string_view name, std::string_view value);
  void del(std::string_view name);
  void del(const HeaderName& name) { drop(name.view()); }
  void clear() { size_ = 0; }
  bool empty() const { return size_ == 0; }
  // The entries sorted by name in byte order (several may share a name): a
  // view that holds until the set next changes.
  class Entries {
   public:
    class iterator {
     public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = Entry;
      using difference_type = std::ptrdiff_t;
      using pointer = const Entry*;
      using reference = const Entry&;
      iterator() = default;
      const Entry& operator*() const { return (*pool_)[*at_]; }
      const Entry* operator->() const { return &**this; }
      iterator& operator++() {
        ++at_;
        return *this;
      }
      iterator operator++(int) {
        iterator was = *this;
        ++at_;
        return was;
      }
      bool operator==(const iterator&) const = default;

     private:
      friend class Entries;
      iterator(const std::vector<Entry>* pool, const uint32_t* at) : pool_(pool), at_(at) {}
      const std::vector<Entry>* pool_ = nullptr;
      const uint32_t* at_ = nullptr;
    };
    size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    const Entry& operator[](size_t i) const { return (*pool_)[order_[i]]; }
    iterator begin() const { return iterator(pool_, order_.data()); }
    iterator end() const { return iterator(pool_, order_.data() + order_.size()); }

   private:
    friend class HeaderSet;
    Entries(const std::vector<Entry>* pool, std::span<const uint32_t> order) : pool_(pool), order_(order) {}
    const std::vector<Entry>* pool_;
    std::span<const uint32_t> order_;
  };
  Entries entries() const { return Entries(&pool_, std::span<const uint32_t>(order_.data(), size_)); }

 private:
  // A name in canonical form; fixed: the static text of a fixed name.
  struct Key {
    std::string_view name;
    bool fixed;
  };
  // A value; fixed: the static text of a fixed value.
  struct Value {
    std::string_view text;
    bool fixed;
  };
  // Where the name's entries begin, or where they would stand.
  struct Place {
    size_t at;
    bool found;
  };
  Place place(std::string_view name) const;
  // A fixed name that sorts past the last entry's, with a fixed value, into
  // an entry kept for reuse (the common case, inline); false when it does
  // not go there.
  bool append_fixed_past_last(std::string_view name, std::string_view value) {
    if (size_ == order_.size() || (size_ != 0 && compare_names(at(size_ - 1).name(), name) >= 0)) return false;
    append_spare(name, value);
    return true;
  }
  // The next entry kept for reuse takes the fixed name and value, past the
  // last (the caller knows there is one and that the name sorts there).
  void append_spare(std::string_view name, std::string_view value) {
    Entry& e = pool_[order_[size_++]];
    e.fixed_ = name;
    e.token_ = true;
    e.value_view_ = value;
    e.fixed_value_ = true;
  }
  void set_fixed(std::span<const FixedField> fields);
  // Byte order (negative, 0, positive), compared in place: names are short
  // and most differ within their first few bytes.
  static int compare_names(std::string_view a, std::string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  }
  std::optional<std::string_view> find(std::string_view name) const;
  void replace(Key key, Value value);
  void append(Key key, Value value);
  const Entry& at(size_t i) const { return pool_[order_[i]]; }
  // A fresh entry for the name and value at place i; the later ones move up by one.
  void insert_at(size_t i, Key key, Value value);
  static void assign(Entry& e, Value value);
  // The end of the run of entries under the name that begins at place i.
  size_t run_end(size_t i, std::string_view name) const;
  // Takes out the entries at places [from, to), keeping their storage for reuse.
  void erase(size_t from, size_t to);
  void drop(std::string_view name);

  // The entries stay where they are made; order_ puts them in name order, so
  // that keeping the order moves small numbers, not entries. order_[0, size_)
  // are the entries in use, the rest the ones kept for reuse.
  std::vector<Entry> pool_;
  std::vector<uint32_t> order_;
  size_t size_ = 0;
};

}  // namespace sorvel::http
