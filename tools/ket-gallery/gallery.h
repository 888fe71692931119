// ket-gallery/gallery.h — every effect of the library, one frame at a time, and a labelled
// contact sheet of them all.
//
// Contract (deterministic: the same effect, size and time give the same pixels):
//  * The gallery shows GalleryEffectCount() effect families, numbered from 0 in the order
//    it shows them; GalleryCaption(effect) is one's caption (caller limit: a number in the list).
//  * A gallery size is 320x240 or 640x480 (IsGallerySize); the calls below draw nothing for
//    another size or an effect number past the list, and say so by their result.
//  * RenderGalleryFrame(effect, width, height, time_ms) draws effect number `effect`
//    (0 .. GalleryEffectCount() - 1) as it looks time_ms milliseconds into its animation:
//    width x height words 0x00RRGGBB, row-major, top byte 0, or nothing when refused. Every
//    frame starts from a fresh state, so nothing carries over from an earlier call.
//  * GallerySheet(width, height, time_ms, captions) lays every effect's frame at that time
//    out kGallerySheetColumns to a row, each tile full size with its caption in a strip
//    below, lettered in `captions` (the caller reads kGalleryCaptionFont with ReadFont of
//    ket-assets/text.h, which names the file if it cannot); nothing when refused.
//    GallerySheetSize(width, height) is the sheet's size in pixels for tiles of that size.
//  * DrawGalleryFrame(effect, target, time_ms) draws the same frame into a Target of a
//    gallery size (common/target.h), clearing it first: a sheet's tile is a window of the
//    sheet. It returns false, drawing nothing, when refused. Each frame uses tables and effect
//    contexts of its own and leaves the library's process-wide state alone, so frames may be drawn
//    on several threads at once.
//  * GalleryLabel(effect, width, scale, captions) is the strip the live window shows below
//    the effect: width x GalleryLabelHeight(scale) pixels, the effect's caption with its
//    number of the count on the first line and the keys on the second, lettered in
//    `captions` at scale times the sheet's size (scale is the display's, 1 at 96 dots per
//    inch); nothing for an effect past the list or a width or scale that is not positive.
//  * Running out of memory is std::bad_alloc, as in any standard container here; the
//    program's main says so in one line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/target.h"
#include "ket-assets/text.h"

namespace ket {

inline constexpr int32_t kGallerySheetColumns = 4;
inline constexpr int32_t kGallerySheetMargin = 8;
inline constexpr int32_t kGallerySheetCaption = 20;
inline constexpr const char* kGalleryCaptionFont =
    "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";

struct GalleryImage {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;  // Width x Height, 0x00RRGGBB
};

int32_t GalleryEffectCount();
std::string_view GalleryCaption(int32_t effect);

bool IsGallerySize(int32_t width, int32_t height);

bool DrawGalleryFrame(int32_t effect, const Target& target, int32_t time_ms);

std::optional<std::vector<uint32_t>> RenderGalleryFrame(int32_t effect, int32_t width,
                                                        int32_t height, int32_t time_ms);

std::optional<GalleryImage> GallerySheet(int32_t width, int32_t height, int32_t time_ms,
                                         const TextFont& captions);
std::array<int32_t, 2> GallerySheetSize(int32_t width, int32_t height);

// Where tile `effect` lies on a sheet of width x height tiles: its top-left pixel.
std::array<int32_t, 2> GalleryTileOrigin(int32_t effect, int32_t width, int32_t height);

inline constexpr const char* kGalleryKeys = "Left, Right: switch    Esc: quit";
int32_t GalleryLabelHeight(float scale);
std::optional<GalleryImage> GalleryLabel(int32_t effect, int32_t width, float scale,
                                         const TextFont& captions);

}  // namespace ket
