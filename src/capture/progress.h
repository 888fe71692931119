// capture/progress.h — how far a capture has got, on standard error.
//
// Contract:
//  * CaptureProgress(mode, expectedFrames, out, program): Bar redraws one line in place
//    (carriage returns) at most ten times a second and always on the last frame, for a
//    terminal; Log writes a whole line, "PROGRAM: frame ...", each time another tenth of the
//    expected frames is done and on the last frame, for a file or a pipe; Off writes nothing.
//  * Update(frames, position, last) after each frame; Done() ends the bar's line. The last
//    frame shows 100% (the expected count is only an estimate). The time left shows as
//    "-:--" until a second of rendering or a tenth of the expected frames gives a rate to
//    estimate it from, so every log line has an estimate.
//  * ProgressModeFor(wanted, terminal): Off unless wanted, then Bar on a terminal, else Log.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "capture/frame_loop.h"

namespace ket {

enum class ProgressMode { Off, Bar, Log };

ProgressMode ProgressModeFor(bool wanted, bool terminal);

class CaptureProgress {
 public:
  CaptureProgress(ProgressMode mode, uint64_t expectedFrames, std::FILE* out, std::string program);
  void Update(uint64_t frames, const MusicPosition& position, bool last);
  void Done();

 private:
  using Clock = std::chrono::steady_clock;
  ProgressMode mode_;
  uint64_t expected_;
  std::FILE* out_;
  std::string program_;
  Clock::time_point start_;
  Clock::time_point last_{};
  uint64_t loggedTenths_ = 0;
  bool drawn_ = false;
};

}  // namespace ket
