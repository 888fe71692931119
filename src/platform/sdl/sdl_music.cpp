// The music library on libopenmpt, played through an SDL audio callback.
#include <sys/stat.h>
#include <libopenmpt/libopenmpt.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "platform/module_file.h"
#include "platform/sdl/sdl_parts.h"

namespace ket::sdl {

namespace {

constexpr float kLibraryVersion = 3.5f;
constexpr int kOutputChannels = 2;        // 16-bit stereo
constexpr Uint16 kCallbackFrames = 1024;  // about 23 ms at 44.1 kHz
// The largest module file the library holds in memory; real ones are a few megabytes.
constexpr uint64_t kMaxModuleBytes = uint64_t{256} << 20;

bool LooksLikeModule(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return false;
  try {
    return openmpt::probe_file_header(openmpt::probe_file_header_flags_default2, bytes.data(),
                                      bytes.size(),
                                      bytes.size()) == openmpt::probe_file_header_result_success;
  } catch (const std::exception&) {
    return false;
  }
}

struct Song {
  std::unique_ptr<openmpt::module> Module;
  int64_t FramesPlayed = 0;  // audio frames rendered since PlaySong
};

class Music final : public MusicLibrary {
 public:
  explicit Music(const char* silentDriver) : silentDriver_(silentDriver) {}
  ~Music() override { Close(); }

  float GetVersion() override { return kLibraryVersion; }

  bool Init(int32_t mixRateHz, int32_t softwareChannels, uint32_t /*flags*/) override {
    if (device_ != 0) return Fail(kMusicErrorInitialised);
    if (mixRateHz <= 0 || softwareChannels < 0) return Fail(kMusicErrorInvalidParam);
    rateHz_ = mixRateHz;
    if (!OpenOutput(nullptr)) {
      // No usable sound device (no card, no sound server, a driver that is not there): the
      // show still runs on SDL's silent driver, which takes the audio at real-time pace, so
      // order, row, time and level advance as they would with sound. Only when even that
      // cannot start does Init fail.
      const std::string reason = SDL_GetError();
      if (!OpenOutput(silentDriver_)) return Fail(kMusicErrorInit);
      std::fprintf(stderr, "ket: no sound device (%s); the music plays in silence\n",
                   reason.c_str());
    }
    SDL_PauseAudioDevice(device_, 0);  // silence until a song plays
    return true;
  }

  int32_t GetError() override { return error_; }

  SongHandle LoadSong(const char* fileName) override {
    if (device_ == 0) return FailSong(kMusicErrorUninitialised);
    if (fileName == nullptr) return FailSong(kMusicErrorInvalidParam);
    std::FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr) {
      return FailSong(errno == ENOENT ? kMusicErrorFileNotFound : kMusicErrorFileLoad);
    }
    // A file far larger than any module is refused before a byte is read.
    struct stat status {};
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<uint64_t>(status.st_size) > kMaxModuleBytes) {
      std::fclose(file);
      return FailSong(kMusicErrorMemory);
    }
    std::vector<std::uint8_t> bytes;
    int32_t failure = kMusicErrorNone;
    try {
      std::uint8_t chunk[65536];
      size_t got = 0;
      while (failure == kMusicErrorNone && (got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
        // Checked as it grows, so an endless stream is refused as soon as a huge file is.
        if (bytes.size() > kMaxModuleBytes) failure = kMusicErrorMemory;
      }
      if (failure == kMusicErrorNone && std::ferror(file)) failure = kMusicErrorFileLoad;
    } catch (const std::bad_alloc&) {
      failure = kMusicErrorMemory;
    }
    std::fclose(file);
    if (failure != kMusicErrorNone) return FailSong(failure);

    if (!LooksLikeModule(bytes)) return FailSong(kMusicErrorFileFormat);
    // The engine would play a module cut short with silence for what is missing.
    if (ModuleCutShort(bytes)) return FailSong(kMusicErrorFileLoad);
    auto song = std::make_unique<Song>();
    try {
      song->Module = std::make_unique<openmpt::module>(bytes);
    } catch (const std::bad_alloc&) {
      return FailSong(kMusicErrorMemory);
    } catch (const std::exception&) {
      return FailSong(kMusicErrorFileLoad);  // looked like a module, but broken
    }
    if (song->Module->get_num_channels() <= 0) return FailSong(kMusicErrorFileLoad);
    song->Module->set_repeat_count(0);

    const uintptr_t id = nextSong_++;
    SDL_LockAudioDevice(device_);
    songs_[id] = std::move(song);
    SDL_UnlockAudioDevice(device_);
    return SongHandle{id};
  }

  bool SetMasterVolume(SongHandle handle, int32_t volume) override {
    if (volume < 0 || volume > 255) return Fail(kMusicErrorInvalidParam);
    Locked lock(device_);
    Song* song = Find(handle);
    if (song == nullptr) return Fail(kMusicErrorInvalidParam);
    // 255 is unity gain; below it the level falls in proportion, 0 is silence.
    const double gainMillibel =
        volume == 0 ? -10000.0 : 2000.0 * std::log10(static_cast<double>(volume) / 255.0);
    song->Module->set_render_param(openmpt::module::RENDER_MASTERGAIN_MILLIBEL,
                                   static_cast<std::int32_t>(std::lround(gainMillibel)));
    return true;
  }

  bool PlaySong(SongHandle handle) override {
    Locked lock(device_);
    Song* song = Find(handle);
    if (song == nullptr) return Fail(kMusicErrorInvalidParam);
    song->Module->set_position_order_row(0, 0);
    song->FramesPlayed = 0;
    playing_ = song;
    return true;
  }

  int32_t GetRow(SongHandle handle) override {
    Locked lock(device_);
    Song* song = Find(handle);
    return song == nullptr ? 0 : song->Module->get_current_row();
  }

  int32_t GetOrder(SongHandle handle) override {
    Locked lock(device_);
    Song* song = Find(handle);
    return song == nullptr ? 0 : song->Module->get_current_order();
  }

  int32_t GetTime(SongHandle handle) override {
    Locked lock(device_);
    Song* song = Find(handle);
    if (song == nullptr || rateHz_ <= 0) return 0;
    const int64_t ms = song->FramesPlayed * 1000 / rateHz_;
    return static_cast<int32_t>(std::min<int64_t>(ms, std::numeric_limits<int32_t>::max()));
  }

  float GetCurrentVU(int32_t channel) override {
    Locked lock(device_);
    if (playing_ == nullptr || channel < 0) return 0.0f;
    const float level = playing_->Module->get_current_channel_vu_mono(channel);
    // The engine's level can overshoot 1.0 on loud samples.
    if (!(level > 0.0f)) return 0.0f;
    return level < 1.0f ? level : 1.0f;
  }

  bool StopSong(SongHandle handle) override {
    Locked lock(device_);
    Song* song = Find(handle);
    if (song == nullptr) return Fail(kMusicErrorInvalidParam);
    if (playing_ == song) playing_ = nullptr;
    return true;
  }

  bool FreeSong(SongHandle handle) override {
    Locked lock(device_);
    auto it = songs_.find(static_cast<uintptr_t>(handle));
    if (it == songs_.end()) return Fail(kMusicErrorInvalidParam);
    if (playing_ == it->second.get()) playing_ = nullptr;
    songs_.erase(it);
    return true;
  }

  void Close() override {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);  // the callback has stopped when this returns
    device_ = 0;
    playing_ = nullptr;
    songs_.clear();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  // Starts SDL's audio on the given driver (null: the one SDL chooses, or the user's
  // SDL_AUDIODRIVER) and opens the output on it; false, with SDL's reason, when either fails.
  bool OpenOutput(const char* driver) {
    if (driver != nullptr) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (driver != nullptr) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (!started) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = rateHz_;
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

  // Holds the audio callback's lock, so the module is never read while it renders.
  class Locked {
   public:
    explicit Locked(SDL_AudioDeviceID device) : device_(device) {
      if (device_ != 0) SDL_LockAudioDevice(device_);
    }
    ~Locked() {
      if (device_ != 0) SDL_UnlockAudioDevice(device_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    SDL_AudioDeviceID device_;
  };

  static void SDLCALL Callback(void* userdata, Uint8* stream, int length) {
    auto* self = static_cast<Music*>(userdata);
    auto* samples = reinterpret_cast<std::int16_t*>(stream);
    const size_t frames = static_cast<size_t>(length) / (sizeof(std::int16_t) * kOutputChannels);
    size_t rendered = 0;
    if (self->playing_ != nullptr) {
      rendered = self->playing_->Module->read_interleaved_stereo(self->rateHz_, frames, samples);
      self->playing_->FramesPlayed += static_cast<int64_t>(rendered);
    }
    // Past the end of the song, or with none playing: silence.
    SDL_memset(samples + rendered * kOutputChannels, 0,
               (frames - rendered) * kOutputChannels * sizeof(std::int16_t));
  }

  Song* Find(SongHandle handle) {
    auto it = songs_.find(static_cast<uintptr_t>(handle));
    return it == songs_.end() ? nullptr : it->second.get();
  }

  bool Fail(int32_t code) {
    error_ = code;
    return false;
  }

  SongHandle FailSong(int32_t code) {
    error_ = code;
    return SongHandle::None;
  }

  const char* silentDriver_;
  SDL_AudioDeviceID device_ = 0;
  int32_t rateHz_ = 0;
  int32_t error_ = kMusicErrorNone;
  std::map<uintptr_t, std::unique_ptr<Song>> songs_;
  Song* playing_ = nullptr;
  uintptr_t nextSong_ = 1;
};

}  // namespace

std::unique_ptr<MusicLibrary> MakeMusicLibrary(const char* silentDriver) {
  return std::make_unique<Music>(silentDriver);
}

}  // namespace ket::sdl
