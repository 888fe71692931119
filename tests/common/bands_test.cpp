// Bands shared with the helper thread: every band runs exactly once and all have returned
// when RunBands does, whoever calls it and however often; a call inside a band, or one made
// while another thread's call runs, still runs all of its bands; with the helper turned off
// the bands run in order on the caller. The threads' part is what the tsan build checks.
#include "common/bands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace ket {
namespace {

// Runs count bands, each adding its number + 1 to its own slot.
std::vector<int32_t> RunCounted(int32_t count) {
  std::vector<int32_t> slots(static_cast<size_t>(count), 0);
  RunBands(count, [&](int32_t band) { slots[static_cast<size_t>(band)] += band + 1; });
  return slots;
}

std::vector<int32_t> Expected(int32_t count) {
  std::vector<int32_t> slots(static_cast<size_t>(count));
  for (int32_t band = 0; band < count; ++band) slots[static_cast<size_t>(band)] = band + 1;
  return slots;
}

TEST(Bands, EveryBandRunsOnceAndHasReturnedBeforeTheCallDoes) {
  for (const int32_t count : {0, 1, 2, 3, 6, 64, 1000}) {
    SCOPED_TRACE(count);
    // Many calls in a row: a late helper must never take a band of a later call for one of
    // an earlier call, nor leave one half done.
    for (int repeat = 0; repeat < 200; ++repeat) ASSERT_EQ(RunCounted(count), Expected(count));
  }
}

TEST(Bands, TheHelperTakesABandWhileTheCallerIsBusyWithAnother) {
  if (BandThreads() < 2) GTEST_SKIP() << "one core: no helper";
  // Whichever thread takes a band waits for the other band to start: only two threads at
  // once get past. The wait gives up after ten seconds rather than hang the suite.
  std::atomic<int32_t> started{0};
  std::atomic<bool> bothRan{true};
  RunBands(2, [&](int32_t) {
    started.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (started.load() < 2) {
      if (std::chrono::steady_clock::now() > until) {
        bothRan = false;
        return;
      }
      std::this_thread::yield();
    }
  });
  EXPECT_TRUE(bothRan);
}

TEST(Bands, CallsFromInsideABandAndFromTwoThreadsAtOnceRunEveryBand) {
  std::vector<std::vector<int32_t>> inner(4);
  RunBands(4, [&](int32_t band) { inner[static_cast<size_t>(band)] = RunCounted(5); });
  for (const auto& slots : inner) EXPECT_EQ(slots, Expected(5));

  std::vector<int32_t> first, second;
  std::thread other([&] {
    for (int repeat = 0; repeat < 300; ++repeat) first = RunCounted(7);
  });
  for (int repeat = 0; repeat < 300; ++repeat) second = RunCounted(9);
  other.join();
  EXPECT_EQ(first, Expected(7));
  EXPECT_EQ(second, Expected(9));
}

TEST(Bands, WithoutTheHelperTheBandsRunInOrderOnTheCaller) {
  AllowBandHelper(false);
  EXPECT_EQ(BandThreads(), 1);
  std::vector<int32_t> order;
  std::atomic<bool> elsewhere{false};
  const std::thread::id caller = std::this_thread::get_id();
  RunBands(6, [&](int32_t band) {
    order.push_back(band);
    if (std::this_thread::get_id() != caller) elsewhere = true;
  });
  AllowBandHelper(true);
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_FALSE(elsewhere);
  EXPECT_EQ(BandThreads(), std::thread::hardware_concurrency() > 1 ? 2 : 1);
}

}  // namespace
}  // namespace ket
