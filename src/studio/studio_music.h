// studio/studio_music.h — the studio's music: the song played from any frame of the studio's
// clock, looped where the clock loops, and which of those frames is being heard, by the same
// music clock the show plays on.
//
// Contract:
//  * Frame n of the studio's list at `fps` shows the song at its moment (n + 1) / fps seconds
//    (the audio the capture has rendered when it draws that frame, SamplesForFrame). The music
//    played from frame A starts half a frame before A's moment, or at the start of A's row
//    where that comes later (the engine's order/row seek cannot go earlier), so that each
//    frame is heard for one frame interval around its moment.
//  * Open(module, fps, rows) reads the module; its one-line reason when it cannot. `rows` times
//    the song's rows as the capture does (SongFrameList::RowSeconds).
//  * Renderer() is what the sound output renders with, on the output's thread; Attach(output,
//    rateHz) hands over the output opened with it and the rate it granted. Until the first
//    PlayFrom the output plays silence. The destructor closes the output first.
//  * PlayFrom(frame, order, row), with the order and row frame A shows: the music from A on.
//    Silence(): no sound. Either takes effect at the next frame the output renders.
//  * SetLoop(loop) (nothing for none): music that reaches the end of the loop's out frame (half
//    a frame past its moment) having played from before it goes on at once from the loop's in
//    frame, within the rendering, so the wrap is heard without a gap and exactly there.
//  * HeardFrame(instant): the frame whose moment is heard at `instant`: the output's reports
//    of when its frames are heard, smoothed and carried on by the show's music clock
//    (platform/openmpt/music_clock.h: never backwards, never past what was rendered), give the
//    song time heard; the frame is the one nearest it, never before the frame its music was
//    played from. Nothing while what is heard is silence, or music from before the last
//    PlayFrom (whose own is not heard yet), so a seek's frame waits for its music.
//  * Thread-safe: the output's thread renders while the studio's calls the rest.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/sound_output.h"

namespace ket {

struct StudioLoop {
  uint64_t InFrame = 0;
  int32_t InOrder = 0, InRow = 0;  // the position the in frame shows
  uint64_t OutFrame = 0;
};

// Where the song reaches row `row` of order `order`, in seconds (SongFrameList::RowSeconds).
using RowSeconds = std::function<double(int32_t order, int32_t row)>;

class StudioMusic {
 public:
  StudioMusic();
  ~StudioMusic();
  StudioMusic(const StudioMusic&) = delete;
  StudioMusic& operator=(const StudioMusic&) = delete;

  std::optional<std::string> Open(const std::string& module, uint32_t fps, RowSeconds rows);
  SoundOutput::Render Renderer();
  void Attach(std::unique_ptr<SoundOutput> output, int32_t rateHz);

  void PlayFrom(uint64_t frame, int32_t order, int32_t row);
  void Silence();
  void SetLoop(const std::optional<StudioLoop>& loop);
  std::optional<uint64_t> HeardFrame(SteadyTime instant);

 private:
  // Kept out of sight: the player's music clock shares its name with the capture's, which the
  // studio's other parts see.
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ket
