// ket-gallery/gallery.h — every effect of the library, one frame at a time, and a labelled
// contact sheet of them all.
//
// Contract (deterministic: the same effect, size and time give the same pixels):
//  * kGalleryEffects lists the effect families in the order the gallery shows them, each
//    with its caption.
//  * A gallery size is 320x240 or 640x480 (IsGallerySize); other sizes are refused by the
//    callers below with std::invalid_argument.
//  * RenderGalleryFrame(effect, width, height, time_ms) draws effect number `effect`
//    (0 .. kGalleryEffectCount - 1) as it looks time_ms milliseconds into its animation:
//    width x height words 0x00RRGGBB, row-major, top byte 0. Every frame starts from a
//    fresh state, so nothing carries over from an earlier call.
//  * GallerySheet(width, height, time_ms) lays every effect's frame at that time out
//    kGallerySheetColumns to a row, each tile full size with its caption in a strip below.
//    Lettering uses DejaVu Sans Condensed Bold under kGalleryFontDirectory; a missing font
//    throws std::runtime_error naming the file.
//  * DrawGalleryFrame(effect, target, time_ms) draws the same frame into a Target of a
//    gallery size (common/target.h), clearing it first: a sheet's tile is a window of the
//    sheet. Each frame uses tables and effect contexts of its own and leaves the library's
//    process-wide state alone, so frames may be drawn on several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/target.h"

namespace ket {

inline constexpr std::array<std::string_view, 12> kGalleryEffects = {
    "triangle fillers", "arrow burst", "picture strips",  "traced spheres",
    "three spheres",    "light rays",  "filters & blurs", "grid planes",
    "grid sphere",      "grid tunnel", "scaled blits",    "glow field",
};
inline constexpr int32_t kGalleryEffectCount = static_cast<int32_t>(kGalleryEffects.size());

inline constexpr int32_t kGallerySheetColumns = 4;
inline constexpr int32_t kGallerySheetMargin = 8;
inline constexpr int32_t kGallerySheetCaption = 20;
inline constexpr const char* kGalleryFontDirectory = "/usr/share/fonts/truetype/dejavu/";

struct GalleryImage {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;  // Width x Height, 0x00RRGGBB
};

bool IsGallerySize(int32_t width, int32_t height);

void DrawGalleryFrame(int32_t effect, const Target& target, int32_t time_ms);

std::vector<uint32_t> RenderGalleryFrame(int32_t effect, int32_t width, int32_t height,
                                         int32_t time_ms);

GalleryImage GallerySheet(int32_t width, int32_t height, int32_t time_ms);

// Where tile `effect` lies on a sheet of width x height tiles: its top-left pixel.
std::array<int32_t, 2> GalleryTileOrigin(int32_t effect, int32_t width, int32_t height);

}  // namespace ket
