// The music library in the browser: the shared module player, rendered on demand by the
// page's Web Audio output. The output runs ahead of the speakers by its buffer; the shared
// library's clock answers from the audio the page says is being heard now.
#include <emscripten.h>

#include <algorithm>
#include <vector>

#include "platform/openmpt/player_library.h"
#include "platform/web/page_bridge.h"
#include "platform/web/web_parts.h"

namespace ket::web {

namespace {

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

  float* Render(int frames) {
    const size_t count = static_cast<size_t>(std::max(frames, 0));
    if (samples_.size() < count * 2) samples_.resize(count * 2);
    RenderStream(samples_.data(), samples_.data() + count, count);
    return samples_.data();
  }

 protected:
  // The browser may insist on its own rate; the song is rendered at whatever it grants.
  int32_t OpenOutput(int32_t rateHz) override { return ket_page_audio_open(rateHz); }
  void CloseOutput() override { ket_page_audio_close(); }

  // The page counts the frames of everything it asked for that have reached the speakers
  // by now.
  HeardPoint HeardStream() override {
    const double played = ket_page_audio_played_frames();
    if (!(played >= 0.0)) return {};
    return {.Valid = true,
            .Frame = static_cast<int64_t>(played),
            .At = std::chrono::steady_clock::now()};
  }

 private:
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
