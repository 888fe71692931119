// The ALSA output: a thread writes the PCM period by period and, after each write, asks
// how many frames are still queued in front of the next one.
#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/sound_outputs.h"

namespace ket::sdl {

namespace {

constexpr unsigned kBufferUs = 40000;  // as the PulseAudio stream asks for
constexpr unsigned kPeriodUs = 10000;

void Ignore(const char*, int, const char*, int, const char*, ...) {}

class AlsaOutput final : public ReportingOutput {
 public:
  ~AlsaOutput() override { Close(); }

  int32_t Open(int32_t rateHz, Render render) override {
    Close();
    const char* named = std::getenv("AUDIODEV");
    const std::string device = named != nullptr && *named != '\0' ? named : "default";
    int error = snd_pcm_open(&pcm_, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (error < 0) {
      pcm_ = nullptr;
      return Fail("ALSA " + device + ": " + snd_strerror(error));
    }
    unsigned rate = static_cast<unsigned>(rateHz);
    error = snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, rate,
                               1, kBufferUs);
    if (error < 0) return Fail("ALSA " + device + ": " + snd_strerror(error));
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;
    if (snd_pcm_get_params(pcm_, &buffer, &period) < 0 || period == 0) {
      period = rate * kPeriodUs / 1000000;
    }
    stop_ = false;
    thread_ = std::thread(
        [this, period, render = std::move(render)] { Run(static_cast<size_t>(period), render); });
    return rateHz;
  }

  void Close() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (pcm_ != nullptr) snd_pcm_close(pcm_);
    pcm_ = nullptr;
  }

  const char* Name() const override { return "alsa"; }

 private:
  void Run(size_t period, const Render& render) {
    std::vector<int16_t> buffer(period * 2);
    int64_t written = 0;
    while (!stop_) {
      render(buffer.data(), period);
      size_t done = 0;
      while (done < period && !stop_) {
        const snd_pcm_sframes_t wrote =
            snd_pcm_writei(pcm_, buffer.data() + done * 2, period - done);
        if (wrote >= 0) {
          done += static_cast<size_t>(wrote);
          continue;
        }
        // An underrun or a suspend is recovered; anything else (the device unplugged, the
        // sound server behind the plugin gone) ends the output.
        if (snd_pcm_recover(pcm_, static_cast<int>(wrote), 1) < 0) {
          MarkLost();
          return;
        }
      }
      written += static_cast<int64_t>(done);
      snd_pcm_sframes_t delay = 0;
      if (snd_pcm_delay(pcm_, &delay) == 0 && delay >= 0) {
        Report({.Valid = true, .Frame = written - delay, .At = std::chrono::steady_clock::now()});
      }
    }
  }

  snd_pcm_t* pcm_ = nullptr;
  std::atomic<bool> stop_{true};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<SoundOutput> MakeAlsaOutput() {
  return std::make_unique<AlsaOutput>();
}

void QuietAlsa() {
  snd_lib_error_set_handler(&Ignore);
}

}  // namespace ket::sdl
