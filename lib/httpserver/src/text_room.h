// Short texts put together in a fixed room of the caller's: each piece goes
// in whole, or not at all when it would pass the room's end. Rooms are made
// for the longest text they take, so a sound text is never cut.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace sorvel::http::detail {

class TextRoom {
 public:
  explicit TextRoom(std::span<char> room) : room_(room) {}
  TextRoom(const TextRoom&) = delete;
  TextRoom& operator=(const TextRoom&) = delete;

  void put(std::string_view s) {
    if (s.size() > room_.size() - size_) [[unlikely]]
      return;
    if (!s.empty()) std::memcpy(room_.data() + size_, s.data(), s.size());  // an empty view may have no data
    size_ += s.size();
  }
  void put_number(int64_t v) {
    auto [end, ec] = std::to_chars(room_.data() + size_, room_.data() + room_.size(), v);
    if (ec == std::errc{}) size_ = static_cast<size_t>(end - room_.data());
  }
  size_t size() const { return size_; }
  std::string_view view() const { return {room_.data(), size_}; }

 private:
  std::span<char> room_;
  size_t size_ = 0;
};

}  // namespace sorvel::http::detail
