#include "platform/openmpt/music_clock.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ket {

void MusicClock::Start() {
  notes_.assign(1, SongPosition{});
  points_.clear();
  given_ = 0;
}

void MusicClock::Note(const SongPosition& position) {
  if (position.Frame <= notes_.back().Frame) return;  // nothing new was heard-able
  if (notes_.size() == kNotes) notes_.pop_front();
  notes_.push_back(position);
}

void MusicClock::Heard(const HeardPoint& point) {
  // The same report read twice is one measurement, not two.
  if (!point.Valid || (!points_.empty() && points_.back().At == point.At)) return;
  points_.push_back(point);
  if (points_.size() > kHeardPoints) points_.pop_front();
}

bool MusicClock::Expected(SteadyTime instant, int32_t rateHz, double& frame) const {
  if (points_.empty() || rateHz <= 0) return false;
  // Each point, carried forward at the rate, predicts the frame at `instant`; the median
  // of the predictions ignores the odd report taken late or early by the device's thread.
  std::vector<double> predicted;
  predicted.reserve(points_.size());
  for (const HeardPoint& point : points_) {
    const double elapsedS = std::chrono::duration<double>(instant - point.At).count();
    predicted.push_back(static_cast<double>(point.Frame) + elapsedS * rateHz);
  }
  const auto middle = predicted.begin() + static_cast<std::ptrdiff_t>(predicted.size() / 2);
  std::nth_element(predicted.begin(), middle, predicted.end());
  frame = *middle;
  return true;
}

SongPosition MusicClock::At(SteadyTime instant, int32_t rateHz) {
  const int64_t rendered = notes_.back().Frame;
  double expected = 0.0;
  int64_t frame = rendered;
  if (Expected(instant, rateHz, expected)) {
    // Before the first frame is heard the song is at its start; what was not rendered
    // cannot be heard.
    frame = std::clamp<int64_t>(std::llround(std::max(expected, 0.0)), 0, rendered);
  }
  frame = std::max(frame, std::min(given_, rendered));
  given_ = frame;
  // The last note at or before the frame: the song had reached that order and row there.
  auto after = std::upper_bound(notes_.begin(), notes_.end(), frame,
                                [](int64_t f, const SongPosition& n) { return f < n.Frame; });
  SongPosition position = after == notes_.begin() ? notes_.front() : *(after - 1);
  position.Frame = frame;
  return position;
}

}  // namespace ket
