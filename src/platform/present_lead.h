// platform/present_lead.h — when the frame whose position is being read will reach the
// screen, so the music can answer with the sound heard at that moment.
//
// Contract:
//  * PositionRead(t) when the position for a frame is read, Presented(t) when that frame's
//    present call has returned. Lead() is the time from one to the other, the median of the
//    last 15 frames' (so a frame or two presented at once moves nothing), 0 before any frame, never
//    more than kMaxLead: a stall (a dialog, a window being moved) is not a display's delay.
//  * Expected(now) is when a frame whose position is read at `now` will have been
//    presented: now + Lead(). (Snapping it to the display's refresh grid was measured under
//    Xvfb, whose presents now and then return at once: it made two frames share one time
//    after each such present, so the plain average stays.)
//  * One thread: the one that reads the position and presents.
#pragma once

#include <chrono>
#include <deque>

namespace ket {

class PresentLead {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kMaxLead{100};

  void PositionRead(Clock::time_point at);
  void Presented(Clock::time_point at);
  Clock::duration Lead() const;
  Clock::time_point Expected(Clock::time_point now) const;

 private:
  Clock::time_point read_{};
  std::deque<Clock::duration> leads_;  // the last frames', oldest first
};

}  // namespace ket
