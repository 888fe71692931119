/*
 * Stands in for a sound device by calling render from a worker thread at the pace of the steady
 * clock and discarding what it fills. Open starts the thread and Close stops and joins it; the
 * thread compares the frames written with the frames due since firstFrameAt_. TakeOverInSilence
 * works out when the next frame of a lost output would have been heard and passes that instant in
 * as firstFrameAt_.
 */
#include "platform/silent_output.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace ket {

namespace {

// Eight chunks of 256: with frame 0 due right now, the first pass renders 2048 frames at once.
constexpr int64_t kAheadFrames = 2048;
constexpr size_t kChunkFrames = 256;
constexpr std::chrono::milliseconds kNap{2};

class SilentOutput final : public SoundOutput {
 public:
  explicit SilentOutput(SteadyTime firstFrameAt) : firstFrameAt_(firstFrameAt) {}
  ~SilentOutput() override { Close(); }

  int32_t Open(int32_t rateHz, Render render) override {
    // Joins any earlier thread first: assigning to a std::thread that is still joinable terminates
    // the program. Close also sets stop_, so it must be cleared after this and before the new
    // thread reads it.
    Close();
    if (firstFrameAt_ == SteadyTime{}) firstFrameAt_ = std::chrono::steady_clock::now();
    stop_ = false;
    thread_ = std::thread([this, rateHz, render = std::move(render)] {
      std::vector<int16_t> buffer(kChunkFrames * 2);
      int64_t written = 0;
      while (!stop_) {
        const double elapsedS =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - firstFrameAt_).count();
        // Negative while firstFrameAt_ is well ahead: one second early at 44100 Hz gives -44100 +
        // 2048 = -42052, so nothing is rendered yet.
        const int64_t due = static_cast<int64_t>(elapsedS * rateHz) + kAheadFrames;
        while (written < due && !stop_) {
          render(buffer.data(), kChunkFrames);
          written += static_cast<int64_t>(kChunkFrames);
        }
        std::this_thread::sleep_for(kNap);
      }
    });
    return rateHz;
  }

  void Close() override {
    // Set before the join, or the loop would never end; a render call in progress still finishes
    // first.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  HeardPoint Heard() const override {
    return {.Valid = firstFrameAt_ != SteadyTime{}, .Frame = 0, .At = firstFrameAt_};
  }
  bool Lost() const override { return false; }
  std::string Failure() const override { return {}; }
  const char* Name() const override { return "silent"; }

 private:
  SteadyTime firstFrameAt_;
  std::atomic<bool> stop_{true};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<SoundOutput> MakeSilentOutput(SteadyTime firstFrameAt) {
  return std::make_unique<SilentOutput>(firstFrameAt);
}

std::unique_ptr<SoundOutput> TakeOverInSilence(const SoundOutput& lost, int64_t written,
                                               int32_t rateHz, const char* program) {
  const SteadyTime now = std::chrono::steady_clock::now();
  SteadyTime nextAt = now;
  const HeardPoint last = lost.Heard();
  if (last.Valid && rateHz > 0) {
    // What the lost device would be playing now, and how far ahead of it the stream is.
    const double heardNow = static_cast<double>(last.Frame) +
                            std::chrono::duration<double>(now - last.At).count() * rateHz;
    // At 44100 Hz with 44100 frames written and frame 22050 heard 0.25 s ago, heardNow is 33075
    // and the stream is 0.25 s ahead. A stream already overtaken gives 0, so nextAt is never
    // before now.
    const double aheadS = std::max(0.0, (static_cast<double>(written) - heardNow) / rateHz);
    nextAt = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(aheadS));
  }
  std::fprintf(stderr, "%s: the sound device went away (%s); the music plays on in silence\n",
               program, lost.Name());
  return MakeSilentOutput(nextAt);
}

}  // namespace ket
