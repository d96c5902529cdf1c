// A buffer back in its loop's pool must not keep the pages that one long
// head touched: with many pooled buffers per loop that memory adds up.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "buffers.h"

namespace {

using sorvel::http::detail::InputBuffer;
using sorvel::http::detail::kInputCapacity;
using sorvel::http::detail::kReadChunk;

size_t resident_pages(const InputBuffer& b) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t pages = (kInputCapacity + page - 1) / page;
  std::vector<unsigned char> vec(pages);
  EXPECT_EQ(::mincore(b.data(), pages * page, vec.data()), 0);
  size_t n = 0;
  for (unsigned char v : vec) n += v & 1;
  return n;
}

TEST(InputBuffer, ResetHandsBackWhatALongHeadTouched) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  enum class Before { nothing, compaction, rewind };
  struct Case {
    const char* what;
    Before before;  // what happened to the bytes after the head was read
  };
  for (const Case& c :
       {Case{"buffer still full", Before::nothing}, Case{"head taken, the rest moved to the front", Before::compaction},
        Case{"head taken, the buffer rewound", Before::rewind}}) {
    SCOPED_TRACE(c.what);
    InputBuffer b;
    const size_t head = 1052672;
    std::memset(b.data(), 'a', head);
    b.end = head;
    if (c.before == Before::compaction) {
      b.start = head - 10;
      b.compact_to(0);
      ASSERT_EQ(b.size(), 10u);
    } else if (c.before == Before::rewind) {
      b.start = head;
      b.rewind_to(0);
      ASSERT_EQ(b.size(), 0u);
    }
    EXPECT_GE(resident_pages(b), head / page);
    b.reset();
    EXPECT_EQ(b.size(), 0u);
    EXPECT_LE(resident_pages(b) * page, kReadChunk);
    // The buffer stays usable: handed-back pages read as zero and take data again.
    EXPECT_EQ(b.data()[head - 1], '\0');
    b.data()[head - 1] = 'z';
    EXPECT_EQ(b.data()[head - 1], 'z');
  }
}

}  // namespace
