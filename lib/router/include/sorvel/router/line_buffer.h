// A text buffer for one console line: kept on the stack while it fits, spilled
// to the heap only for an unusually long line.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace sorvel::router {

template <size_t N>
class LineBuffer {
 public:
  void append(std::string_view s) {
    if (s.empty()) return;
    if (spilled_) {
      spill_.append(s);
      return;
    }
    if (size_ + s.size() > N) {
      spill_.reserve(2 * (size_ + s.size()));
      spill_.assign(inline_.data(), size_);
      spill_.append(s);
      spilled_ = true;
      return;
    }
    std::memcpy(inline_.data() + size_, s.data(), s.size());
    size_ += s.size();
  }
  void push_back(char c) { append(std::string_view(&c, 1)); }
  // Appends n copies of c.
  void fill(size_t n, char c) {
    for (size_t i = 0; i < n; ++i) push_back(c);
  }
  std::string_view view() const {
    return spilled_ ? std::string_view(spill_) : std::string_view(inline_.data(), size_);
  }

 private:
  std::array<char, N> inline_;
  size_t size_ = 0;
  bool spilled_ = false;
  std::string spill_;
};

}  // namespace sorvel::router
