/*
 * Maps anonymous memory and keeps a window of received bytes in it, from start to end. Whenever
 * the window moves or empties, the highest end so far is noted, so that reset knows whether pages
 * past the first read were touched and need giving back.
 */
#include "buffers.h"

#include <sys/mman.h>

#include <cstring>
#include <new>

namespace sorvel::http::detail {

Mapping::Mapping(size_t size, size_t guard) : size_(size) {
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  // Unguarded the mapping is no stack: at the kernel's map limit the guard
  // (a mapping of its own) fails like the mapping itself.
  if (guard > 0 && ::mprotect(p, guard, PROT_NONE) != 0) {
    ::munmap(p, size);
    throw std::bad_alloc();
  }
  base_ = static_cast<char*>(p);
}

Mapping& Mapping::operator=(Mapping&& o) noexcept {
  if (this != &o) {
    if (base_) ::munmap(base_, size_);
    base_ = o.base_;
    size_ = o.size_;
    o.base_ = nullptr;
  }
  return *this;
}

Mapping::~Mapping() {
  if (base_) ::munmap(base_, size_);
}

void Mapping::release_from(size_t offset) {
  constexpr size_t kPage = 4096;
  // Rounded up to a page, as madvise needs, so bytes below the offset survive: 5000 becomes 8192.
  offset = (offset + kPage - 1) / kPage * kPage;
  if (offset < size_) ::madvise(base_ + offset, size_ - offset, MADV_DONTNEED);
}

InputBuffer::InputBuffer() : map_(kInputCapacity, 0) {}

void InputBuffer::compact_to(size_t at) {
  if (start == at) return;
  size_t n = size();
  // Old and new places may overlap, which memcpy does not allow.
  if (n > 0) std::memmove(data() + at, data() + start, n);
  if (end > high_) high_ = end;
  start = at;
  end = at + n;
}

void InputBuffer::rewind_to(size_t at) {
  if (end > high_) high_ = end;
  start = end = at;
}

void InputBuffer::reset() {
  if (end > high_) high_ = end;
  start = end = 0;
  if (high_ > kReadChunk) {
    map_.release_from(kReadChunk);
    high_ = kReadChunk;
  }
}

}  // namespace sorvel::http::detail
