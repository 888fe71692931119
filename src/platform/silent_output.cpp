#include "platform/silent_output.h"

#include <atomic>
#include <thread>
#include <vector>

namespace ket {

namespace {

constexpr int64_t kAheadFrames = 2048;
constexpr size_t kChunkFrames = 256;
constexpr std::chrono::milliseconds kNap{2};

class SilentOutput final : public SoundOutput {
 public:
  explicit SilentOutput(SteadyTime firstFrameAt) : firstFrameAt_(firstFrameAt) {}
  ~SilentOutput() override { Close(); }

  int32_t Open(int32_t rateHz, Render render) override {
    Close();
    if (firstFrameAt_ == SteadyTime{}) firstFrameAt_ = std::chrono::steady_clock::now();
    stop_ = false;
    thread_ = std::thread([this, rateHz, render = std::move(render)] {
      std::vector<int16_t> buffer(kChunkFrames * 2);
      int64_t written = 0;
      while (!stop_) {
        const double elapsedS =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - firstFrameAt_).count();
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

}  // namespace ket
