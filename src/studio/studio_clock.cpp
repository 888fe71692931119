#include "studio/studio_clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "capture/frame_loop.h"
#include "capture/offline_music.h"
#include "common/target.h"

namespace ket {

std::variant<SongFrameList, std::string> SongFrames(const std::string& module, uint32_t fps,
                                                    const std::optional<ShowEnd>& end) {
  const auto timing = std::make_shared<OfflineMusic>();
  OfflineMusic& music = *timing;
  if (std::optional<std::string> failure = music.Open(module)) return *failure;
  SongFrameList list;
  list.Orders = music.OrderCount();
  // SecondsToOrder probes a copy of the song, so the one rendered here can answer after it.
  list.RowSeconds = [timing](int32_t order, int32_t row) {
    return timing->SecondsToOrder(order, row);
  };
  // The capture's clock, step for step: frame n's share of samples, then the position; the
  // song's end leaves that frame out, the show's end keeps it as the last.
  for (uint64_t frame = 0;; ++frame) {
    const MusicPosition position = music.Advance(SamplesForFrame(frame, fps));
    if (music.Ended()) break;
    list.Positions.push_back(position);
    list.Details.push_back(music.Detail());
    if (end && EndsShow(*end, position.MusicOrder, position.MusicRow)) break;
  }
  if (list.Positions.empty()) return "the music " + module + " plays no frame";
  return list;
}

StudioClock::StudioClock(const ShowOperations& show, std::vector<MusicPosition> frames,
                         uint32_t fps)
    : show_(show), frames_(std::move(frames)), fps_(fps) {}

std::optional<MusicPosition> StudioClock::NextFrame() {
  if (!moved_ || frames_.empty()) return std::nullopt;
  moved_ = false;
  const uint64_t target = wanted_;
  if (!held_ || *held_ >= target) {
    if (held_ || target > 0 || forceReplay_) ReplayTo(target);
  } else {
    // Playing on: only the frames passed over since the one shown need their state.
    for (uint64_t frame = *held_ + 1; frame < target; ++frame) Advance(frame);
  }
  held_ = target;
  forceReplay_ = false;
  static_cast<MusicPosition&>(Show) = frames_[target];
  return frames_[target];
}

void StudioClock::ReplayTo(uint64_t target) {
  ++replays_;
  if (show_.RewindShow) {
    show_.RewindShow();
  } else {
    if (show_.ReleaseShow) show_.ReleaseShow();
    if (show_.PrepareShow) show_.PrepareShow();
    // PrepareShow may leave its start-up picture on the canvas the next frame is drawn on.
    if (Screen.ScreenBuffer != nullptr) {
      std::memset(Screen.ScreenBuffer, 0,
                  static_cast<size_t>(Screen.ScreenWidth) * Screen.ScreenHeight * 4);
    }
  }
  for (uint64_t frame = 0; frame < target; ++frame) {
    Advance(frame);
    ++replayed_;
  }
}

void StudioClock::Advance(uint64_t frame) {
  static_cast<MusicPosition&>(Show) = frames_[frame];
  if (show_.AdvanceFrame) {
    show_.AdvanceFrame(frames_[frame]);
  } else {
    // The frame on a cleared canvas of its own, as the loop would give it, and then dropped.
    scratch_.assign(static_cast<size_t>(Screen.ScreenWidth) * Screen.ScreenHeight, 0);
    show_.ComposeFrame({ScreenTarget(scratch_.data()), frames_[frame]});
  }
}

void StudioClock::Want(uint64_t frame) {
  if (frames_.empty()) return;
  frame = std::min<uint64_t>(frame, frames_.size() - 1);
  if (frame != wanted_) moved_ = true;
  wanted_ = frame;
}

void StudioClock::Play() {
  playing_ = true;
}

void StudioClock::Pause() {
  playing_ = false;
}

void StudioClock::TogglePlay() {
  playing_ ? Pause() : Play();
}

void StudioClock::Follow(uint64_t frame) {
  if (!playing_ || frames_.empty()) return;
  if (frame + 1 >= frames_.size()) {
    frame = frames_.size() - 1;
    playing_ = false;
  }
  Want(frame);
}

void StudioClock::SeekFrame(int64_t frame) {
  Want(static_cast<uint64_t>(std::max<int64_t>(0, frame)));
}

void StudioClock::SeekPosition(int32_t order, int32_t row) {
  for (uint64_t frame = 0; frame < frames_.size(); ++frame) {
    const MusicPosition& p = frames_[frame];
    if (!PositionBefore(p.MusicOrder, p.MusicRow, order, row)) return Want(frame);
  }
  Want(frames_.size() - 1);
}

uint64_t StudioClock::RowStart(uint64_t frame) const {
  const MusicPosition& p = frames_[frame];
  while (frame > 0 && frames_[frame - 1].MusicOrder == p.MusicOrder &&
         frames_[frame - 1].MusicRow == p.MusicRow) {
    --frame;
  }
  return frame;
}

uint64_t StudioClock::RowEnd(uint64_t frame) const {
  const MusicPosition& p = frames_[frame];
  while (frame + 1 < frames_.size() && frames_[frame + 1].MusicOrder == p.MusicOrder &&
         frames_[frame + 1].MusicRow == p.MusicRow) {
    ++frame;
  }
  return frame;
}

void StudioClock::MoveRows(int32_t rows) {
  if (frames_.empty()) return;
  uint64_t frame = wanted_;
  if (rows >= 0) {
    for (int32_t k = 0; k < rows && RowEnd(frame) + 1 < frames_.size(); ++k) {
      frame = RowEnd(frame) + 1;
    }
  } else {
    frame = RowStart(frame);
    for (int32_t k = 0; k < -rows && frame > 0; ++k) frame = RowStart(frame - 1);
  }
  Want(frame);
}

void StudioClock::MoveOrders(int32_t orders) {
  if (frames_.empty()) return;
  // An order's frames: the run of frames with its order number, as the song plays them.
  const auto orderStart = [&](uint64_t frame) {
    const int32_t order = frames_[frame].MusicOrder;
    while (frame > 0 && frames_[frame - 1].MusicOrder == order) --frame;
    return frame;
  };
  uint64_t frame = orderStart(wanted_);
  if (orders >= 0) {
    for (int32_t k = 0; k < orders; ++k) {
      uint64_t next = frame;
      const int32_t order = frames_[frame].MusicOrder;
      while (next < frames_.size() && frames_[next].MusicOrder == order) ++next;
      if (next == frames_.size()) break;
      frame = next;
    }
  } else {
    for (int32_t k = 0; k < -orders && frame > 0; ++k) frame = orderStart(frame - 1);
  }
  Want(frame);
}

void StudioClock::StepFrames(int64_t frames) {
  Pause();
  const int64_t frame = static_cast<int64_t>(wanted_) + frames;
  SeekFrame(frame);
}

void StudioClock::SetLoopIn() {
  if (frames_.empty()) return;
  loopIn_ = RowStart(wanted_);
  if (loopOut_ && *loopOut_ < *loopIn_) loopOut_.reset();
}

void StudioClock::SetLoopOut() {
  if (frames_.empty()) return;
  loopOut_ = RowEnd(wanted_);
  if (loopIn_ && *loopIn_ > *loopOut_) loopIn_.reset();
}

void StudioClock::Restart() {
  Invalidate();
  moved_ = true;
}

void StudioClock::Invalidate() {
  held_.reset();
  // The state is PrepareShow's, or unknown: either way the replay starts by rewinding.
  forceReplay_ = true;
}

void StudioClock::ToggleLoop() {
  looping_ = !looping_ && loopIn_ && loopOut_;
}

}  // namespace ket
