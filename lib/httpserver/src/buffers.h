// The resources a connection holds only while it works on a request: its
// fiber's stack and its input buffer (both reserved address space, touched
// as needed), taken from and returned to its loop's pool.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "server_limits.h"

namespace sorvel::http::detail {

// An anonymous private mapping, released on destruction.
class Mapping {
 public:
  Mapping() = default;
  // size bytes; the first guard bytes are made inaccessible. Throws
  // std::bad_alloc when the system gives no such mapping.
  Mapping(size_t size, size_t guard);
  Mapping(Mapping&& o) noexcept : base_(o.base_), size_(o.size_) { o.base_ = nullptr; }
  Mapping& operator=(Mapping&& o) noexcept;
  ~Mapping();
  char* data() const { return base_; }
  size_t size() const { return size_; }
  // Gives the pages of [offset, size) back to the system (they read as zero).
  void release_from(size_t offset);

 private:
  char* base_ = nullptr;
  size_t size_ = 0;
};

// Bytes received and not yet taken, in one contiguous region large enough
// for the longest head plus a read beyond it.
class InputBuffer {
 public:
  InputBuffer();
  char* data() const { return map_.data(); }
  size_t start = 0;  // first byte not yet taken
  size_t end = 0;    // one past the last byte received
  size_t size() const { return end - start; }
  // The bytes received and not yet taken.
  std::span<char> untaken() const { return {data() + start, size()}; }
  size_t room() const { return kInputCapacity - end; }
  // Moves the untaken bytes to offset at (nothing before at may be in use).
  void compact_to(size_t at);
  // Once every byte is taken: the next read lands at offset at.
  void rewind_to(size_t at);
  // Empties the buffer and hands back every page past the first read's
  // worth, so a pooled buffer never holds on to what one long head touched.
  void reset();

 private:
  Mapping map_;
  size_t high_ = 0;
};

}  // namespace sorvel::http::detail
