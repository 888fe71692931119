// studio/studio_clock.h — a show's frames as the capture makes them, reached in any order:
// seek, pause, step and loop with the exact frame at every stop.
//
// Contract:
//  * SongFrames(module, fps, end) renders the module offline once, as the capture's clock
//    does (OfflineMusic advanced by SamplesForFrame per frame), and keeps every frame's
//    position (and the song's speed, tempo and channel levels there, for the overlay): frame
//    n here is frame n of `ket-capture` at that fps. The list ends after the
//    frame at which the show ends (EndsShow with `end`), or with the last frame before the
//    song stopped. A module that does not open gives its one-line reason instead. RowSeconds
//    times the song's rows for its music (studio/studio_music.h).
//  * StudioClock(show, frames) is the studio's FrameClock. It keeps a wanted frame and the
//    frame whose state the show holds. NextFrame() gives the position of the frame to
//    compose now and has the show's frame-to-frame state ready for it, or nothing while the
//    frame last given stays (paused and not moved): compose what it gives, with the show's
//    ComposeFrame, and nothing else in between. The frame after the last one given needs no
//    replay; any other is reached by replaying from the start: RewindShow (or ReleaseShow and
//    PrepareShow), then each earlier frame's AdvanceFrame (or ComposeFrame into a scratch
//    canvas of the screen's size), so the frame equals the capture's byte for byte.
//  * The show's PrepareShow has run (and Screen is set up) before the first NextFrame; the
//    clock starts paused at frame 0.
//  * Transport, each taking effect at the next NextFrame: Play/Pause/TogglePlay; Follow(frame)
//    while playing wants the frame the music is heard at (studio/studio_music.h; frames passed
//    over are replayed, not drawn), and pauses at the last frame; SeekFrame (clamped to the list);
//    SeekPosition(order, row): the first frame at or after it (the capture's --at rule), or
//    the last frame when none is; MoveRows(n): n rows on (or back), counted as the rows the
//    song plays; MoveOrders(n) to row 0 (the first frame) of the order n orders on; StepFrames(n):
//    pauses, then n frames on or back. SetLoopIn/SetLoopOut mark the wanted frame's row as the
//    loop's first / last row (out is kept after in); ToggleLoop turns looping on when both are
//    set; the music loops there, and the clock follows it. Every seek of a playing clock
//    keeps playing.
//  * Restart(): the show's state is no longer that of any frame (its code was swapped, or it
//    was prepared afresh); the next NextFrame gives the wanted frame again, replayed from
//    the start. Invalidate() is the same without asking for that frame: the show's state is
//    known to be no frame's, and the next frame given, whenever one is wanted, is replayed.
//  * Replays() counts the replays from the start, Replayed() the frames they went through,
//    for the overlay and for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "capture/offline_music.h"
#include "common/screen.h"
#include "show/driver.h"
#include "show/frame_loop.h"

namespace ket {

struct SongFrameList {
  std::vector<MusicPosition> Positions;  // frame n's, as the capture composes it
  std::vector<MusicDetail> Details;      // frame n's speed, tempo and channel levels
  int32_t Orders = 0;                    // the song's order list's length
  // Where the song reaches row `row` of order `order`, in seconds, timed as the capture times
  // its --at positions (OfflineMusic::SecondsToOrder); negative for a row it never reaches.
  std::function<double(int32_t order, int32_t row)> RowSeconds;
};

std::variant<SongFrameList, std::string> SongFrames(const std::string& module, uint32_t fps,
                                                    const std::optional<ShowEnd>& end);

class StudioClock final : public FrameClock {
 public:
  StudioClock(const ShowOperations& show, std::vector<MusicPosition> frames, uint32_t fps);

  std::optional<MusicPosition> NextFrame() override;

  void Play();
  void Pause();
  void TogglePlay();
  bool Playing() const { return playing_; }
  void Follow(uint64_t frame);
  void SeekFrame(int64_t frame);
  void SeekPosition(int32_t order, int32_t row);
  void MoveRows(int32_t rows);
  void MoveOrders(int32_t orders);
  void StepFrames(int64_t frames);
  void SetLoopIn();
  void SetLoopOut();
  void ToggleLoop();
  void Restart();
  void Invalidate();

  bool Looping() const { return looping_; }
  std::optional<uint64_t> LoopIn() const { return loopIn_; }    // first frame of the in row
  std::optional<uint64_t> LoopOut() const { return loopOut_; }  // last frame of the out row
  uint64_t Wanted() const { return wanted_; }
  uint64_t FrameCount() const { return frames_.size(); }
  uint32_t Fps() const { return fps_; }
  const MusicPosition& PositionOf(uint64_t frame) const { return frames_[frame]; }
  const std::vector<MusicPosition>& Frames() const { return frames_; }
  uint64_t Replays() const { return replays_; }
  uint64_t Replayed() const { return replayed_; }
  // The first and last frames of the row that `frame` shows.
  uint64_t RowStart(uint64_t frame) const;
  uint64_t RowEnd(uint64_t frame) const;

 private:
  void Want(uint64_t frame);
  void ReplayTo(uint64_t frame);
  void Advance(uint64_t frame);

  const ShowOperations& show_;
  std::vector<MusicPosition> frames_;
  uint32_t fps_;
  uint64_t wanted_ = 0;
  std::optional<uint64_t> held_;  // the frame whose state the show holds, if any was given
  bool playing_ = false;
  bool moved_ = true;         // the wanted frame has not been given since it was set
  bool forceReplay_ = false;  // the show's state is unknown: rewind even for frame 0
  bool looping_ = false;
  std::optional<uint64_t> loopIn_, loopOut_;
  std::vector<uint32_t> scratch_;
  uint64_t replays_ = 0;
  uint64_t replayed_ = 0;
};

}  // namespace ket
