// The music library in the browser: the shared module player, rendered on demand by the
// page's Web Audio output. The output runs ahead of the speakers by its buffer, so each
// small chunk of rendered audio leaves a note of where the song was when it ended, and the
// position queries answer from the note of the audio being heard now.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <vector>

#include "platform/openmpt/module_player.h"
#include "platform/web/page_bridge.h"
#include "platform/web/web_parts.h"

namespace ket::web {

namespace {

constexpr float kLibraryVersion = 3.5f;
constexpr int kChunkFrames = 128;    // about 3 ms at 44.1 kHz: the position's resolution
constexpr size_t kNotes = 1024;      // about 3 s of notes, far more than any output buffer
constexpr int32_t kNotedChannels = 4;

struct Note {
  int64_t EndFrame = 0;  // frames rendered when this chunk ended
  int32_t Order = 0;
  int32_t Row = 0;
  std::array<float, kNotedChannels> Levels{};
};

class Music;
Music* g_music = nullptr;  // the one library the page's audio callback renders for

class Music final : public MusicLibrary {
 public:
  Music() { g_music = this; }
  ~Music() override {
    Close();
    g_music = nullptr;
  }

  float GetVersion() override { return kLibraryVersion; }

  bool Init(int32_t mixRateHz, int32_t softwareChannels, uint32_t /*flags*/) override {
    if (rateHz_ != 0) return Fail(kMusicErrorInitialised);
    if (mixRateHz <= 0 || softwareChannels < 0) return Fail(kMusicErrorInvalidParam);
    // The browser may insist on its own rate; the song is rendered at whatever it grants.
    const int granted = ket_page_audio_open(mixRateHz);
    if (granted <= 0) return Fail(kMusicErrorInit);
    rateHz_ = granted;
    return true;
  }

  int32_t GetError() override { return error_; }

  SongHandle LoadSong(const char* fileName) override {
    if (rateHz_ == 0) return FailSong(kMusicErrorUninitialised);
    int32_t error = kMusicErrorNone;
    const SongHandle song = player_.Load(fileName, &error);
    if (song == SongHandle::None) return FailSong(error);
    return song;
  }

  bool SetMasterVolume(SongHandle song, int32_t volume) override {
    return player_.SetMasterVolume(song, volume) || Fail(kMusicErrorInvalidParam);
  }

  bool PlaySong(SongHandle song) override {
    if (!player_.Play(song)) return Fail(kMusicErrorInvalidParam);
    playing_ = song;
    notes_.clear();
    notes_.push_back(Note{});  // order 0, row 0 before the first chunk is heard
    return true;
  }

  int32_t GetRow(SongHandle song) override {
    if (song != playing_) return player_.Row(song);
    return Heard().Row;
  }

  int32_t GetOrder(SongHandle song) override {
    if (song != playing_) return player_.Order(song);
    return Heard().Order;
  }

  int32_t GetTime(SongHandle song) override {
    if (rateHz_ <= 0) return 0;
    const int64_t frames = song == playing_ ? HeardFrames() : player_.FramesRendered(song);
    const int64_t ms = frames * 1000 / rateHz_;
    return static_cast<int32_t>(std::min<int64_t>(ms, std::numeric_limits<int32_t>::max()));
  }

  float GetCurrentVU(int32_t channel) override {
    if (playing_ == SongHandle::None || channel < 0) return 0.0f;
    if (channel < kNotedChannels) return Heard().Levels[static_cast<size_t>(channel)];
    return player_.Level(channel);
  }

  bool StopSong(SongHandle song) override {
    if (!player_.Stop(song)) return Fail(kMusicErrorInvalidParam);
    if (song == playing_) playing_ = SongHandle::None;
    return true;
  }

  bool FreeSong(SongHandle song) override {
    if (!player_.Free(song)) return Fail(kMusicErrorInvalidParam);
    if (song == playing_) playing_ = SongHandle::None;
    return true;
  }

  void Close() override {
    if (rateHz_ == 0) return;
    ket_page_audio_close();
    rateHz_ = 0;
    playing_ = SongHandle::None;
    player_.FreeAll();
  }

  float* Render(int frames) {
    const size_t count = static_cast<size_t>(std::max(frames, 0));
    if (samples_.size() < count * 2) samples_.resize(count * 2);
    float* left = samples_.data();
    float* right = samples_.data() + count;
    for (size_t done = 0; done < count; done += kChunkFrames) {
      const size_t chunk = std::min<size_t>(kChunkFrames, count - done);
      player_.Render(rateHz_, chunk, left + done, right + done);
      if (playing_ != SongHandle::None) Remember();
    }
    return samples_.data();
  }

 private:
  void Remember() {
    Note note{.EndFrame = player_.FramesRendered(playing_),
              .Order = player_.Order(playing_),
              .Row = player_.Row(playing_)};
    for (int32_t channel = 0; channel < kNotedChannels; ++channel) {
      note.Levels[static_cast<size_t>(channel)] = player_.Level(channel);
    }
    if (notes_.size() == kNotes) notes_.pop_front();
    notes_.push_back(note);
  }

  int64_t HeardFrames() const {
    const int64_t rendered = player_.FramesRendered(playing_);
    const double played = ket_page_audio_played_frames();
    if (!(played >= 0.0)) return 0;
    return std::min(rendered, static_cast<int64_t>(played));
  }

  // The note of the chunk that holds the frame being heard: the first that ends after it.
  const Note& Heard() const {
    static const Note kSilent{};
    if (notes_.empty()) return kSilent;
    const int64_t heard = HeardFrames();
    auto it = std::upper_bound(notes_.begin(), notes_.end(), heard,
                               [](int64_t frame, const Note& n) { return frame < n.EndFrame; });
    return it == notes_.end() ? notes_.back() : *it;
  }

  bool Fail(int32_t code) {
    error_ = code;
    return false;
  }

  SongHandle FailSong(int32_t code) {
    error_ = code;
    return SongHandle::None;
  }

  ModulePlayer player_;
  int32_t rateHz_ = 0;
  int32_t error_ = kMusicErrorNone;
  SongHandle playing_ = SongHandle::None;
  std::deque<Note> notes_;
  std::vector<float> samples_;
};

}  // namespace

std::unique_ptr<MusicLibrary> MakeMusicLibrary() {
  return std::make_unique<Music>();
}

}  // namespace ket::web

extern "C" EMSCRIPTEN_KEEPALIVE float* ket_web_audio_render(int frames) {
  if (ket::web::g_music == nullptr) return nullptr;  // the page plays silence
  return ket::web::g_music->Render(frames);
}
