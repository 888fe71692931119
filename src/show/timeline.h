// show/timeline.h — the show's material and its music-synchronised timeline.
//
// Contract:
//  * PrepareShow(): once, after the display is open and the ScreenBuffer cleared, before
//    the song starts. Puts the Logo in the top-left corner of the ScreenBuffer and presents
//    that frame; allocates and builds the ContrastTable then the ShadeTable (Tables);
//    decodes the twelve embedded pictures into PictureTable slots 1 to 12; creates the
//    GlowField with the ShadeTable, the GreyTexture and ScreenWidth; then prepares the
//    pictures at screen size (PrepareScreenPictures).
//  * ComposeFrame(frame): once per frame, on a canvas the loop has cleared (the
//    ScreenBuffer, whose size PrepareShow prepared the pictures for, rows without gaps). Reads the
//    frame's music position, writes only the canvas, the GlowField and Timeline.GlowIntensity, and
//    allocates nothing. Order 0 has no glow field; every order has the loudness flash; orders 0, 1
//    and 6 to 9 add one row-faded picture (show/score.h holds the rules). The field's update runs
//    first; then the frame is drawn in bands of rows, each band its glow rows and then its part of
//    the blends, shared between two cores where there are two (common/bands.h). The pixels are
//    those of drawing the whole field and then each whole blend. ComposeFrame() is the same on the
//    ScreenBuffer at the position in Show.
//  * AdvanceFrame(position): the part of ComposeFrame that carries over to the next frame,
//    alone: GlowIntensity and the GlowField's Update (and the order-2 map mix), nothing drawn.
//    ComposeFrame runs exactly this and then draws. RewindShow(): GlowIntensity back to 0 and
//    the field's grid to zeros, the state PrepareShow leaves; the pictures and tables stay.
//  * ReleaseShow(): frees every PictureTable slot, the
//    ContrastTable then the ShadeTable, and destroys the GlowField; GlowIntensity returns to
//    0, its value at start-up, so a later PrepareShow starts the score afresh. Safe to call
//    twice.
//  * At 320x240 every blend covers the whole screen with the 320x240 picture itself. In any
//    larger mode the pictures are shown at twice their size, each pixel as 2x2, doubled on
//    the fly as they are blended (BlendDoubledPicture); a blend covers the smaller of the
//    screen and the doubled picture, so it never reads past a picture's end. An empty slot
//    is not blended.
//  * Should the GlowField fail to set up, or a table fail to allocate, the show goes on without
//  that piece (no background, or no such picture) instead of
//    touching a null block.
//  * KetShow() bundles the three with ket's ending, AdvanceFrame and RewindShow for WinMain,
//    CaptureShow and the studio.
//  * The steps of PrepareShow are also callable one by one, so that a test can put pictures
//    of its own into the PictureTable before PrepareScreenPictures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/screen.h"
#include "show/driver.h"
#include "showassets/show_assets.h"  // kPictureWidth, kPictureHeight

namespace ket {

class GlowField;

struct TimelineState {
  // The glow field's intensity carried from frame to frame (only order 1 reads it back).
  int32_t GlowIntensity = 0;
  std::unique_ptr<GlowField> Field;
  // What each slot's blend reads: the PictureTable entry, shown at PictureScale times its
  // size (1 at 320x240, 2 in the larger modes).
  std::array<const uint32_t*, kPictureSlots> ScreenPictures{};
  int32_t PictureScale = 1;
  // Bytes per blend: min(screen, picture at PictureScale), a multiple of 8.
  uint32_t ScreenPictureBytes = 0;

  TimelineState();
  ~TimelineState();
  TimelineState(const TimelineState&) = delete;
  TimelineState& operator=(const TimelineState&) = delete;
};

extern TimelineState Timeline;

void PrepareShow();
void ComposeFrame();
void ComposeFrame(FrameContext frame);
void AdvanceFrame(const MusicPosition& music);
void RewindShow();
void ReleaseShow();

// ket's show as the driver and the capture run it: the three operations above, ending
// after its first frame of order kShowEndOrder (12, show/score.h).
ShowOperations KetShow();

// PrepareShow's steps, in the order it runs them. DecodeShowPictures decodes the twelve
// pictures on two threads where the machine has two cores (the pictures are independent
// and the decoder's state is per thread); the result is the same either way. PresentLogoFrame is
// DrawLogo (the 128x20 Logo at the top-left, unscaled, nothing else touched) followed by
// PresentFrame.
void DrawLogo();
void PresentLogoFrame();
void BuildShowTables();
void DecodeShowPictures();
void SetupGlowField();
void PrepareScreenPictures();

}  // namespace ket
