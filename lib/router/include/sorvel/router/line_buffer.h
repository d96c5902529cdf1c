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
    if (!spilled_ && s.size() <= N - size_) {
      if (!s.empty()) std::memcpy(inline_.data() + size_, s.data(), s.size());
      size_ += s.size();
      return;
    }
    spill(s.size()).append(s);
  }
  void push_back(char c) {
    if (!spilled_ && size_ < N) {
      inline_[size_++] = c;
      return;
    }
    spill(1).push_back(c);
  }
  // Appends n copies of c.
  void fill(size_t n, char c) {
    if (!spilled_ && n <= N - size_) {
      std::memset(inline_.data() + size_, c, n);
      size_ += n;
      return;
    }
    spill(n).append(n, c);
  }
  // Where n more bytes can be written in place, or nullptr when they do not
  // fit inline; wrote(end) then takes what was written up to end.
  char* room(size_t n) { return !spilled_ && n <= N - size_ ? inline_.data() + size_ : nullptr; }
  void wrote(const char* end) { size_ = static_cast<size_t>(end - inline_.data()); }
  std::string_view view() const {
    return spilled_ ? std::string_view(spill_) : std::string_view(inline_.data(), size_);
  }

 private:
  // The heap string that takes over once more bytes come than fit inline
  // (out of line, so that the common appends stay small enough to inline).
  [[gnu::noinline]] std::string& spill(size_t more) {
    if (!spilled_) {
      spill_.reserve(2 * (size_ + more));
      spill_.assign(inline_.data(), size_);
      spilled_ = true;
    }
    return spill_;
  }

  std::array<char, N> inline_;
  size_t size_ = 0;
  bool spilled_ = false;
  std::string spill_;
};

}  // namespace sorvel::router
