// common/screen.h — the process-wide state every subsystem reads.
//
// Contract:
//  * Screen.ScreenBuffer holds ScreenWidth x ScreenHeight pixels (640x480 or 320x240),
//    row-major with no gap between rows, each 0x00RRGGBB. The display layer allocates the
//    buffer; the show driver copies the three values here and every drawing routine reads
//    them from here.
//  * Screen.PictureTable: 32 picture slots; slots 1 to 12 hold the show's decoded 320x240
//    pictures, the others stay null in the show. Library routines take a slot number.
//  * MusicPosition: where the music is at one frame (MusicOrder, MusicRow, MusicTime in
//    milliseconds, MusicVU in 0.0..1.0). The driver reads it from the music library and the
//    capture from its offline clock; the one frame loop (show/frame_loop.h) puts it in Show
//    and hands it to the show's ComposeFrame.
//  * Show: the current frame's MusicPosition, read by the show's compose step, and
//    QuitRequested, set by the window procedure and by the main loop.
//  * Tables: the two 256x256 byte tables (ShadeTable, ContrastTable) the show builds at
//    start-up and frees at shutdown. The glow field gets ShadeTable as its Shade; nothing
//    else reads these pointers (a scene running the ray tracer hands its context a table
//    of its own, RayTracerState::ShadeTable).
//  * ResetSharedState() puts both back to their start-up values (for tests).
#pragma once

#include <array>
#include <cstdint>

namespace ket {

inline constexpr int kPictureSlots = 32;

struct ScreenState {
  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;
  uint32_t* ScreenBuffer = nullptr;
  std::array<uint32_t*, kPictureSlots> PictureTable{};
};

struct MusicPosition {
  int32_t MusicOrder = 0;
  int32_t MusicRow = 0;
  int32_t MusicTime = 0;  // milliseconds
  float MusicVU = 0.0f;   // 0.0 to 1.0
};

struct ShowState : MusicPosition {
  bool QuitRequested = false;
};

struct TableState {
  uint8_t* ShadeTable = nullptr;     // 65,536 bytes, row r column c at r * 256 + c
  uint8_t* ContrastTable = nullptr;  // same layout
};

extern ScreenState Screen;
extern TableState Tables;
extern ShowState Show;

void ResetSharedState();

}  // namespace ket
