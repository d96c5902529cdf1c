// The console streams' lock: never a shared user beside the sole user.
#include "sorvel/base/stream_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace sorvel {
namespace {

// Runs four shared users and two sole users against one lock and counts each moment when a sole
// user sees company or a shared user sees a sole one. The counters are atomic, so the checks do
// not rely on the lock under test, and the totals are read after all threads are joined.
TEST(StreamLock, SoleUserExcludesSharedUsers) {
  StreamLock lock;
  std::atomic<int> shared_inside{0};
  std::atomic<int> sole_inside{0};
  std::atomic<int> overlaps{0};

  auto shared_user = [&] {
    for (int i = 0; i < 20000; ++i) {
      std::shared_lock held(lock);
      shared_inside.fetch_add(1);
      if (sole_inside.load() != 0) overlaps.fetch_add(1);
      shared_inside.fetch_sub(1);
    }
  };
  auto sole_user = [&] {
    for (int i = 0; i < 2000; ++i) {
      std::unique_lock held(lock);
      // fetch_add returns the value before the addition, so anything but 0 means another sole user
      // is inside.
      if (sole_inside.fetch_add(1) != 0 || shared_inside.load() != 0) overlaps.fetch_add(1);
      std::this_thread::yield();
      if (shared_inside.load() != 0) overlaps.fetch_add(1);
      sole_inside.fetch_sub(1);
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(shared_user);
  for (int i = 0; i < 2; ++i) threads.emplace_back(sole_user);
  for (auto& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(shared_inside.load(), 0);
}

}  // namespace
}  // namespace sorvel
