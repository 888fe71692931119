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

#include "platform/openmpt/player_library.h"
#include "platform/web/page_bridge.h"
#include "platform/web/web_parts.h"

namespace ket::web {

namespace {

constexpr int kChunkFrames = 128;  // about 3 ms at 44.1 kHz: the position's resolution
constexpr size_t kNotes = 1024;    // about 3 s of notes, far more than any output buffer
constexpr int32_t kNotedChannels = 4;

struct Note {
  int64_t EndFrame = 0;  // frames rendered when this chunk ended
  int32_t Order = 0;
  int32_t Row = 0;
  std::array<float, kNotedChannels> Levels{};
};

class Music;
Music* g_music = nullptr;  // the one library the page's audio callback renders for

// Single-threaded: the page's audio callback runs between the program's own steps, so
// the output needs no lock.
class Music final : public PlayerLibrary {
 public:
  Music() { g_music = this; }
  ~Music() override {
    Close();
    g_music = nullptr;
  }

  int32_t GetRow(SongHandle song) override {
    return song == Playing() ? Heard().Row : PlayerLibrary::GetRow(song);
  }

  int32_t GetOrder(SongHandle song) override {
    return song == Playing() ? Heard().Order : PlayerLibrary::GetOrder(song);
  }

  int32_t GetTime(SongHandle song) override {
    return song == Playing() ? Milliseconds(HeardFrames()) : PlayerLibrary::GetTime(song);
  }

  float GetCurrentVU(int32_t channel) override {
    if (Playing() == SongHandle::None || channel < 0) return 0.0f;
    if (channel < kNotedChannels) return Heard().Levels[static_cast<size_t>(channel)];
    return PlayerLibrary::GetCurrentVU(channel);
  }

  float* Render(int frames) {
    const size_t count = static_cast<size_t>(std::max(frames, 0));
    if (samples_.size() < count * 2) samples_.resize(count * 2);
    float* left = samples_.data();
    float* right = samples_.data() + count;
    outputFrames_ += static_cast<int64_t>(count);
    for (size_t done = 0; done < count; done += kChunkFrames) {
      const size_t chunk = std::min<size_t>(kChunkFrames, count - done);
      Player().Render(RateHz(), chunk, left + done, right + done);
      if (Playing() != SongHandle::None) Remember();
    }
    return samples_.data();
  }

 protected:
  // The browser may insist on its own rate; the song is rendered at whatever it grants.
  int32_t OpenOutput(int32_t rateHz) override {
    outputFrames_ = 0;  // the page's count starts again with its new output
    return ket_page_audio_open(rateHz);
  }
  void CloseOutput() override { ket_page_audio_close(); }

  void Started(SongHandle /*song*/) override {
    // The page counts every frame its output has had since it opened, the silence before
    // the song included; the song's own count starts with the next frame rendered.
    songStartFrame_ = outputFrames_;
    notes_.clear();
    notes_.push_back(Note{});  // order 0, row 0 before the first chunk is heard
  }

 private:
  void Remember() {
    ModulePlayer& player = Player();
    Note note{.EndFrame = player.FramesRendered(Playing()),
              .Order = player.Order(Playing()),
              .Row = player.Row(Playing())};
    for (int32_t channel = 0; channel < kNotedChannels; ++channel) {
      note.Levels[static_cast<size_t>(channel)] = player.Level(channel);
    }
    if (notes_.size() == kNotes) notes_.pop_front();
    notes_.push_back(note);
  }

  int64_t HeardFrames() const {
    const int64_t rendered = Player().FramesRendered(Playing());
    const double played = ket_page_audio_played_frames() - static_cast<double>(songStartFrame_);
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

  std::deque<Note> notes_;
  std::vector<float> samples_;
  int64_t outputFrames_ = 0;    // every frame rendered for the page since the output opened
  int64_t songStartFrame_ = 0;  // outputFrames_ when the song started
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
