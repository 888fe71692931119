// platform/openmpt/music_clock.h — where the song is at the speakers: notes of the song's
// position taken as the audio is rendered, read back at the frame the output says is
// being heard.
//
// Contract:
//  * Start() forgets every note and begins the song at frame 0, order 0, row 0, levels 0.
//    Note(position) records the song's position after a rendered chunk; a note whose Frame
//    (song frames rendered so far) is not past the last one's is ignored. The clock keeps the last
//    kNotes notes.
//  * Heard(point) takes a heard point of the song's frames (frame F leaves the speaker at
//    instant At). The clock keeps the median offset of the last kHeardPoints distinct
//    points, so one late or early report moves nothing.
//  * At(instant, rateHz) is the position of the song frame at the speakers at `instant`:
//    the smoothed heard point advanced by the elapsed time at the rate, never before the
//    frame it last gave and never past the last note (the audio rendered). Its order, row
//    and levels are those of the last note at or before that frame, so they always belong
//    together; its Frame is the frame itself. Without any heard point it is the last note:
//    the audio rendered.
//  * Not thread-safe: the owner holds its lock around every call.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "platform/sound_output.h"

namespace ket {

inline constexpr int32_t kNotedChannels = 4;

struct SongPosition {
  int64_t Frame = 0;  // song frames from the start of the song
  int32_t Order = 0;
  int32_t Row = 0;
  std::array<float, kNotedChannels> Levels{};
};

class MusicClock {
 public:
  static constexpr size_t kNotes = 8192;  // 128-frame chunks: about 24 s at 44.1 kHz
  static constexpr size_t kHeardPoints = 15;

  void Start();
  void Note(const SongPosition& position);
  void Heard(const HeardPoint& point);
  SongPosition At(SteadyTime instant, int32_t rateHz);
  // The frame the smoothed heard points put at the speakers at `instant`, unclamped; false
  // without a heard point.
  bool Expected(SteadyTime instant, int32_t rateHz, double& frame) const;

 private:
  std::deque<SongPosition> notes_{SongPosition{}};
  std::deque<HeardPoint> points_;  // the last distinct heard points, oldest first
  int64_t given_ = 0;
};

}  // namespace ket
