// The music library on SDL: the shared player library, its output an SDL audio callback
// whose device lock keeps the player's calls and the rendering apart.
#include <cstdio>
#include <string>

#include "platform/openmpt/player_library.h"
#include "platform/sdl/sdl_parts.h"

namespace ket::sdl {

namespace {

constexpr int kOutputChannels = 2;        // 16-bit stereo
constexpr Uint16 kCallbackFrames = 1024;  // about 23 ms at 44.1 kHz

class Music final : public PlayerLibrary {
 public:
  explicit Music(const char* silentDriver) : silentDriver_(silentDriver) {}
  ~Music() override { Close(); }

 protected:
  int32_t OpenOutput(int32_t rateHz) override {
    if (!OpenDevice(nullptr, rateHz)) {
      // No usable sound device (no card, no sound server, a driver that is not there): the
      // show still runs on SDL's silent driver, which takes the audio at real-time pace, so
      // order, row, time and level advance as they would with sound. Only when even that
      // cannot start does Init fail.
      const std::string reason = SDL_GetError();
      if (!OpenDevice(silentDriver_, rateHz)) return 0;
      std::fprintf(stderr, "ket: no sound device (%s); the music plays in silence\n",
                   reason.c_str());
    }
    SDL_PauseAudioDevice(device_, 0);  // silence until a song plays
    return rateHz;
  }

  void CloseOutput() override {
    SDL_CloseAudioDevice(device_);  // the callback has stopped when this returns
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  void LockOutput() override {
    if (device_ != 0) SDL_LockAudioDevice(device_);
  }
  void UnlockOutput() override {
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
  }

 private:
  // Starts SDL's audio on the given driver (null: the one SDL chooses, or the user's
  // SDL_AUDIODRIVER) and opens the output on it; false, with SDL's reason, when either fails.
  bool OpenDevice(const char* driver, int32_t rateHz) {
    if (driver != nullptr) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (driver != nullptr) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (!started) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = rateHz;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = kOutputChannels;
    wanted.samples = kCallbackFrames;
    wanted.callback = &Music::Callback;
    wanted.userdata = this;
    // No changes allowed: SDL converts to the device, so the callback always mixes at the
    // rate the clock counts in.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device_ != 0) return true;
    const std::string reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_SetError("%s", reason.c_str());
    return false;
  }

  // Runs with the device lock held.
  static void SDLCALL Callback(void* userdata, Uint8* stream, int length) {
    auto* self = static_cast<Music*>(userdata);
    const size_t frames = static_cast<size_t>(length) / (sizeof(std::int16_t) * kOutputChannels);
    // Before Init has taken the rate (the device starts paused, so never in practice), or
    // past the end of the song: silence.
    self->Player().Render(self->RateHz(), frames, reinterpret_cast<std::int16_t*>(stream));
  }

  const char* silentDriver_;
  SDL_AudioDeviceID device_ = 0;
};

}  // namespace

std::unique_ptr<MusicLibrary> MakeMusicLibrary(const char* silentDriver) {
  return std::make_unique<Music>(silentDriver);
}

}  // namespace ket::sdl
