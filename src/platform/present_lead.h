// platform/present_lead.h — how long after the show reads the music's position its frame
// reaches the screen, so the position can be the one heard at that moment.
//
// Contract:
//  * PositionRead(t) when the position for a frame is read, Presented(t) when that frame's
//    present call has returned; Lead() is the time from one to the other, averaged over
//    the last frames (about 16), 0 before any frame, and never more than kMaxLead: a
//    stall (a dialog, a window being moved) is not a display's delay.
//  * One thread: the one that reads the position and presents.
#pragma once

#include <chrono>

namespace ket {

class PresentLead {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kMaxLead{100};

  void PositionRead(Clock::time_point at) { read_ = at; }

  void Presented(Clock::time_point at) {
    if (read_ == Clock::time_point{} || at < read_) return;
    const double leadS =
        std::chrono::duration<double>(std::min<Clock::duration>(at - read_, kMaxLead)).count();
    // An exponential average: steady through one late frame, settled within a second.
    leadS_ = frames_ == 0 ? leadS : leadS_ + (leadS - leadS_) / kFrames;
    ++frames_;
    read_ = {};
  }

  Clock::duration Lead() const {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(leadS_));
  }

 private:
  static constexpr double kFrames = 16.0;
  Clock::time_point read_{};
  double leadS_ = 0.0;
  long frames_ = 0;
};

}  // namespace ket
