// ket-artwork/artwork.h — the twelve pictures of the show, rendered with our effect library.
//
// Contract (deterministic: the same seed gives the same pixels and bytes on this platform):
//  * RenderArtwork(seed, fonts) returns the twelve 320x240 pictures, element n - 1 being picture n,
//    each kArtworkPixels words 0x00RRGGBB (row-major, pitch 320, top byte 0). Their roles
//    follow where the show puts them:
//      1-5   fade in over the main theme: ray-traced spheres, a tunnel, planes, the mapped
//            sphere and a filtered, blurred variant;
//      6-9   flash with the music's loudness: an arrow burst, light rays from a ring,
//            picture strips, the three-sphere sampler;
//      10    the title card: "ket" in large type with light rays behind the lettering, over
//            traced spheres;
//      11-12 credits cards over a blurred tunnel and blurred planes.
//    All share one colour scheme, the glow field's: deep blue into orange and white.
//  * EncodeArtwork(picture) codes one picture as the show embeds it: the 28 header bytes,
//    one slice of 300 intra macroblocks at quantizer_scale 4 with the default matrix, and a
//    sequence_end_code.
//  * ContactSheet(pictures, fonts) lays the twelve out four to a row at half size with a number
//    under each: kSheetWidth x kSheetHeight words 0x00RRGGBB.
//  * Lettering uses the DejaVu faces under kArtworkFontDirectory, which the caller reads
//    once with ReadArtworkFonts: nothing on success, else one line naming the file that
//    could not be read. With the fonts read, rendering cannot fail but for memory, which
//    is std::bad_alloc as in any standard container here.
//  * Rendering drives the library's process-wide state (Screen, Tables, the ray tracer,
//    the rasterizer) and leaves Screen and Tables as it found them. Not reentrant.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ket-assets/text.h"

namespace ket {

inline constexpr uint32_t kArtworkSeed = 0x6B6574;
inline constexpr int32_t kArtworkWidth = 320;
inline constexpr int32_t kArtworkHeight = 240;
inline constexpr int32_t kArtworkPixels = kArtworkWidth * kArtworkHeight;
inline constexpr int32_t kArtworkCount = 12;
inline constexpr int32_t kArtworkQuantizerScale = 4;
inline constexpr const char* kArtworkFontDirectory = "/usr/share/fonts/truetype/dejavu/";

// Four columns of half-size pictures, each with a 16-pixel caption strip, and a margin.
inline constexpr int32_t kSheetColumns = 4;
inline constexpr int32_t kSheetMargin = 8;
inline constexpr int32_t kSheetCaption = 16;
inline constexpr int32_t kSheetWidth = kSheetMargin + kSheetColumns * (160 + kSheetMargin);
inline constexpr int32_t kSheetHeight = kSheetMargin + 3 * (120 + kSheetCaption + kSheetMargin);

using ArtworkPicture = std::vector<uint32_t>;

struct ArtworkFonts {
  TextFont Bold;           // DejaVuSans-Bold.ttf
  TextFont Plain;          // DejaVuSans.ttf
  TextFont CondensedBold;  // DejaVuSansCondensed-Bold.ttf
};

std::optional<std::string> ReadArtworkFonts(ArtworkFonts& fonts);

std::array<ArtworkPicture, kArtworkCount> RenderArtwork(uint32_t seed, const ArtworkFonts& fonts);

std::vector<uint8_t> EncodeArtwork(const ArtworkPicture& picture);

std::vector<uint32_t> ContactSheet(const std::array<ArtworkPicture, kArtworkCount>& pictures,
                                   const ArtworkFonts& fonts);

}  // namespace ket
