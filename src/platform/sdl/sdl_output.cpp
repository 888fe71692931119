// SDL's audio as a sound output: what Windows plays through until it has an output of its
// own, and any SDL driver other than those the desktop writes itself.
#include <SDL.h>

#include <string>

#include "platform/sdl/sound_outputs.h"

namespace ket::sdl {

namespace {

constexpr int kOutputChannels = 2;        // 16-bit stereo
constexpr Uint16 kCallbackFrames = 1024;  // about 23 ms at 44.1 kHz

class SdlOutput final : public SoundOutput {
 public:
  explicit SdlOutput(const char* driver) : driver_(driver != nullptr ? driver : "") {}
  ~SdlOutput() override { Close(); }

  int32_t Open(int32_t rateHz, Render render) override {
    Close();
    render_ = std::move(render);
    if (!driver_.empty()) {
      SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver_.c_str(), SDL_HINT_OVERRIDE);
    }
    const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!driver_.empty()) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (!started) {
      failure_ = SDL_GetError();
      return 0;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = rateHz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = kOutputChannels;
    wanted.samples = kCallbackFrames;
    wanted.callback = &SdlOutput::Callback;
    wanted.userdata = this;
    // No changes allowed: SDL converts to the device, so the callback always mixes at the
    // rate the clock counts in.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device_ == 0) {
      failure_ = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return 0;
    }
    SDL_PauseAudioDevice(device_, 0);
    return rateHz;
  }

  void Close() override {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);  // the callback has stopped when this returns
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  HeardPoint Heard() const override { return {}; }
  bool Lost() const override { return false; }
  std::string Failure() const override { return failure_; }
  const char* Name() const override { return "sdl"; }

 private:
  static void SDLCALL Callback(void* userdata, Uint8* stream, int length) {
    auto* self = static_cast<SdlOutput*>(userdata);
    const size_t frames = static_cast<size_t>(length) / (sizeof(int16_t) * kOutputChannels);
    self->render_(reinterpret_cast<int16_t*>(stream), frames);
  }

  std::string driver_;
  Render render_;
  SDL_AudioDeviceID device_ = 0;
  std::string failure_;
};

}  // namespace

std::unique_ptr<SoundOutput> MakeSdlOutput(const char* driver) {
  return std::make_unique<SdlOutput>(driver);
}

}  // namespace ket::sdl
