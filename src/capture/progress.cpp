// Capture progress. See progress.h for the contract.
#include "capture/progress.h"

#include <algorithm>
#include <string>

namespace ket {

namespace {

// Before this much rendering there is no rate to estimate the rest from.
constexpr double kSecondsBeforeEstimate = 1.0;

// Rounds to the nearest second and has no hours field: 75.6 gives "1:16" and 3725 gives "62:05".
// Negative times show as "0:00".
std::string FormatSeconds(double seconds) {
  const long s = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace

ProgressMode ProgressModeFor(bool wanted, bool terminal) {
  if (!wanted) return ProgressMode::Off;
  return terminal ? ProgressMode::Bar : ProgressMode::Log;
}

CaptureProgress::CaptureProgress(ProgressMode mode, uint64_t expectedFrames, std::FILE* out,
                                 std::string program)
    : mode_(mode),
      expected_(expectedFrames),
      out_(out),
      program_(std::move(program)),
      start_(Clock::now()) {}

void CaptureProgress::Update(uint64_t frames, const MusicPosition& p, bool last) {
  if (mode_ == ProgressMode::Off) return;
  // The expected count is an estimate; the last frame is 100% whatever it said.
  const uint64_t total = last ? frames : std::max(expected_, frames);
  const Clock::time_point now = Clock::now();
  if (mode_ == ProgressMode::Log) {
    // A line per tenth done: a log gets a dozen lines for the whole show.
    const uint64_t tenths = total > 0 ? frames * 10 / total : 0;
    if (!last && tenths <= loggedTenths_) return;
    loggedTenths_ = tenths;
  } else if (!last && frames > 1 && now - last_ < std::chrono::milliseconds(100)) {
    return;
  }
  last_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double fraction = total > 0 ? static_cast<double>(frames) / static_cast<double>(total) : 0;
  // A tenth of the frames gives a rate too: a log line comes no sooner, and a fast capture
  // may be done before a second has passed.
  const bool estimate =
      last || (frames > 0 && (elapsed >= kSecondsBeforeEstimate || frames * 10 >= total));
  const std::string left = !estimate ? std::string("-:--")
                                     : FormatSeconds(elapsed / static_cast<double>(frames) *
                                                     static_cast<double>(total - frames));
  const auto done = static_cast<unsigned long long>(frames);
  const auto all = static_cast<unsigned long long>(total);
  if (mode_ == ProgressMode::Log) {
    std::fprintf(out_, "%s: frame %llu/%llu  order %d row %d  %s left\n", program_.c_str(), done,
                 all, p.MusicOrder, p.MusicRow, left.c_str());
    return;
  }
  constexpr int kBarWidth = 30;
  const int filled = static_cast<int>(fraction * kBarWidth);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(kBarWidth, '.');
  std::fprintf(out_, "\r[%s] frame %llu/%llu  order %2d row %3d  %s left ", bar.c_str(), done, all,
               p.MusicOrder, p.MusicRow, left.c_str());
  drawn_ = true;
}

// Ends the line only when a bar is open on it, so a second call, or a call in Log mode, writes
// nothing.
void CaptureProgress::Done() {
  if (drawn_) std::fputc('\n', out_);
  drawn_ = false;
}

}  // namespace ket
