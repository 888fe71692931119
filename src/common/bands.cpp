// Bands of one job shared with a helper thread. See bands.h for the contract.
#include "common/bands.h"

#include <atomic>
#include <chrono>
#include <system_error>

#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
#include <condition_variable>
#include <mutex>
#include <thread>
#define KET_BAND_THREADS 1
#endif

namespace ket {

namespace {

std::atomic<bool> helperAllowed{true};
// Set on the helper's own thread only.
thread_local int32_t bandWorker = 0;

void RunInOrder(int32_t count, BandFn run, void* context) {
  for (int32_t band = 0; band < count; ++band) run(context, band);
}

#if KET_BAND_THREADS

// The job in one word, so that taking a band and checking that it belongs to the job still
// running is one compare-and-swap: the job's number in bits 32-63, the bands not yet taken
// from [low, high), low in bits 0-15 and high in bits 16-31. The caller takes bands from the
// low end and the helper from the high end: with the same count each thread draws the same
// rows frame after frame, which stay in its core's cache, and the one that finishes first
// takes over what is left of the other's half.
constexpr uint64_t JobWord(uint64_t job, uint64_t count) {
  return job << 32 | count << 16;
}
constexpr int32_t LowBand(uint64_t word) {
  return static_cast<int32_t>(word & 0xFFFFu);
}
constexpr int32_t HighBand(uint64_t word) {
  return static_cast<int32_t>(word >> 16 & 0xFFFFu);
}
constexpr uint64_t kHighStep = uint64_t{1} << 16;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// A frame posts its jobs back to back (compose, present, clear), and on a virtual machine
// waking a sleeping thread can take longer than a band's work. So before sleeping, the helper
// waits this long for the next job, and the caller as long for the helper's last band, by
// polling. Between frames of a show both sleep, at the cost of this much of a core per job.
constexpr std::chrono::microseconds kSpin{50};

// Polls ready() for up to kSpin; returns whether it became true.
template <typename Ready>
bool SpinFor(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (int32_t polls = 1;; ++polls) {
    if (ready()) return true;
    CpuRelax();
    // Reading the clock costs more than a poll, so only every 32nd one does.
    if (polls % 32 == 0 && std::chrono::steady_clock::now() >= until) return ready();
  }
}

class BandHelper {
 public:
  BandHelper() : thread_([this] { Serve(); }) {}
  ~BandHelper() {
    stop_.store(true, std::memory_order_release);
    // A new job number with nothing to take wakes the helper to see the stop.
    state_.fetch_add(uint64_t{1} << 32, std::memory_order_release);
    Wake(jobPosted_);
    thread_.join();
  }
  BandHelper(const BandHelper&) = delete;
  BandHelper& operator=(const BandHelper&) = delete;

  void Run(int32_t count, BandFn run, void* context) {
    if (busy_.test_and_set(std::memory_order_acquire)) {
      RunInOrder(count, run, context);  // the helper is someone else's for now
      return;
    }
    // The helper reads these only after taking a band of this job, and the job is not over
    // until that band has finished, so they never change under it.
    run_ = run;
    context_ = context;
    count_ = count;
    finished_.store(0, std::memory_order_relaxed);
    const uint64_t job = (state_.load(std::memory_order_relaxed) >> 32) + 1;
    state_.store(JobWord(job, static_cast<uint64_t>(count)), std::memory_order_release);
    Wake(jobPosted_);
    static_cast<void>(TakeBands(true));
    // Wait for the bands the helper took; it may still be running one.
    if (!SpinFor([&] { return finished_.load(std::memory_order_acquire) == count; })) {
      std::unique_lock lock(sleep_);
      jobDone_.wait(lock, [&] { return finished_.load(std::memory_order_acquire) == count; });
    }
    busy_.clear(std::memory_order_release);
  }

 private:
  // Sleeping and waking go through a mutex and condition variables rather than the atomics'
  // own wait: where the standard library has no futex behind those (MinGW's), a wake-up could
  // be lost and the frame would never finish. A waiter checks its condition under sleep_, and
  // a waker changes the atomics before taking sleep_, so no wake-up falls between the two.
  void Wake(std::condition_variable& sleeper) {
    { const std::lock_guard lock(sleep_); }
    sleeper.notify_one();
  }

  // Takes and runs bands of the current job, from the low end or the high end, until none is
  // left; returns the job's word as last seen, with no band left in it.
  uint64_t TakeBands(bool fromLow) {
    uint64_t word = state_.load(std::memory_order_acquire);
    while (LowBand(word) < HighBand(word)) {
      const uint64_t taken = fromLow ? word + 1 : word - kHighStep;
      if (!state_.compare_exchange_weak(word, taken, std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
        continue;  // word now holds the current value
      }
      const int32_t count = count_;  // read before the job can end
      run_(context_, fromLow ? LowBand(word) : HighBand(word) - 1);
      if (finished_.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
        Wake(jobDone_);
      }
      word = state_.load(std::memory_order_acquire);
    }
    return word;
  }

  void Serve() {
    bandWorker = 1;
    while (!stop_.load(std::memory_order_acquire)) {
      // Sleep until the word changes (a new job) or the stop. The stop is checked with the
      // word: the stop's own change of the word may already be in seen, when it came between
      // the loop's check above and TakeBands' last look at the word.
      const uint64_t seen = TakeBands(false);
      const auto woken = [&] {
        return state_.load(std::memory_order_acquire) != seen ||
               stop_.load(std::memory_order_acquire);
      };
      if (SpinFor(woken)) continue;
      std::unique_lock lock(sleep_);
      jobPosted_.wait(lock, woken);
    }
  }

  std::atomic<uint64_t> state_{0};
  std::atomic<int32_t> finished_{0};  // bands of the current job that have returned
  std::atomic<bool> stop_{false};
  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
  std::mutex sleep_;
  std::condition_variable jobPosted_, jobDone_;
  BandFn run_ = nullptr;
  void* context_ = nullptr;
  int32_t count_ = 0;
  std::thread thread_;  // last: it starts once everything above is in place
};

// Started on first use; none on a single core or when the thread cannot start.
BandHelper* Helper() {
  static const std::unique_ptr<BandHelper> helper = []() -> std::unique_ptr<BandHelper> {
    if (std::thread::hardware_concurrency() < 2) return nullptr;
    try {
      return std::make_unique<BandHelper>();
    } catch (const std::system_error&) {
      return nullptr;
    }
  }();
  return helper.get();
}

#endif

}  // namespace

void RunBandsOf(int32_t count, BandFn run, void* context) {
  if (count <= 0) return;
#if KET_BAND_THREADS
  if (count > 1 && helperAllowed.load(std::memory_order_relaxed)) {
    if (BandHelper* helper = Helper()) {
      helper->Run(count, run, context);
      return;
    }
  }
#endif
  RunInOrder(count, run, context);
}

int32_t BandWorker() {
  return bandWorker;
}

void AllowBandHelper(bool allowed) {
  helperAllowed.store(allowed, std::memory_order_relaxed);
}

int32_t BandThreads() {
#if KET_BAND_THREADS
  return helperAllowed.load(std::memory_order_relaxed) && Helper() != nullptr ? 2 : 1;
#else
  return 1;
#endif
}

}  // namespace ket
