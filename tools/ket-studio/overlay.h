// ket-studio/overlay.h — the studio's overlay: where the show is and what its frame cost.
//
// Contract:
//  * DrawOverlay(state, font, scale) gives a panel of ARGB pixels (alpha in the top byte,
//    straight, not premultiplied) to lay over the top-left of the window: the position
//    (order:row, frame of frames, time), playing or paused and the loop, speed and tempo,
//    the frame's cost (compose, present) against the frame interval at the studio's rate
//    and the frames drawn per second, channel 0's level and a bar per channel, the order
//    list as a strip with the current order filled and the loop's orders underlined, then
//    the "go to" entry or the last message (up to five lines, red for an error), and the
//    keys. DrawTrackPanel is the track panel, for the window's bottom left, alike.
//    Sizes are in window pixels at
//    `scale` (the display's, 1 to 4). Without a font (none could be read) the panel has the
//    bars and strip but no lettering.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/offline_music.h"
#include "common/screen.h"
#include "ket-assets/text.h"

namespace ket {

struct OverlayState {
  MusicPosition Position;
  uint64_t Frame = 0;
  uint64_t Frames = 0;
  uint32_t Fps = 60;
  MusicDetail Detail;
  int32_t Orders = 0;
  bool Playing = false;
  bool Looping = false;
  std::optional<MusicPosition> LoopIn, LoopOut;
  double ComposeMs = 0;
  double PresentMs = 0;
  double FramesPerSecond = 0;
  std::optional<std::string> Typing;  // the "go to" entry while G is open
  std::string Message;                // up to five lines
  bool MessageIsError = false;
};

struct OverlayImage {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Argb;
};

OverlayImage DrawOverlay(const OverlayState& state, const TextFont& font, float scale);

// The track panel's lines: the focused track and its value at the current row, the key
// there (or those either side), the value being typed, and the panel's keys.
struct TrackPanelView {
  std::string Track;  // "spheres:swing (1 of 2)", or empty when the show has no tracks
  std::string Value;  // at the current row
  std::string Keys;   // the key at the row, or the keys either side
  bool Unsaved = false;
  std::optional<std::string> Typing;
};
OverlayImage DrawTrackPanel(const TrackPanelView& view, const TextFont& font, float scale);

}  // namespace ket
