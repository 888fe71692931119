// ket-assets/assetgen.h — the show's non-picture artwork, made in code.
//
// Contract (every function is deterministic: equal arguments give equal bytes):
//  * MakeGreyTexture(seed): 65,536 bytes, 256 rows of 256 grey levels, row-major. Soft
//    cloudy noise that tiles: texel (u, v) continues smoothly into (u + 1) mod 256 and
//    (v + 1) mod 256. Its levels are 0 and the 63 values 4k + 3 (k = 1..63, 7 to 255); the
//    mean level is 51 within half a level.
//  * MakeIntensityMap(bold): 1,200 bytes in the glow grid's rows of 41 cells (cell k is row
//    k / 41, column k % 41): the word "ket" in bold letters with a soft glow around them,
//    values 0 to 253, about half of the cells 0.
//  * MakeLogo(bold): 2,560 bytes, 20 rows of 128 grey levels: the caption kLogoCaption,
//    anti-aliased in exactly 14 grey levels (0, the full 255, and 12 steps between).
//  * MakeDialogBanner(seed, bold): a complete 8-bit Windows BMP file, 250 x 100 pixels with a
//    256-colour palette running from deep blue through orange to white: the start
//    dialog's banner, "ket" in large type over a glow.
//  * The lettering uses `bold`, DejaVu Sans Bold read from kFontPath by the caller
//    (ReadFont of ket-assets/text.h, which names the file when it cannot be read); the
//    makers themselves cannot fail.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ket-assets/text.h"

namespace ket {

inline constexpr uint32_t kGreyTextureSeed = 0x6B6574;
inline constexpr uint32_t kDialogBannerSeed = 0x6B6574;
inline constexpr int kGreyTextureSide = 256;
inline constexpr int kIntensityMapCells = 1200;
inline constexpr int kIntensityMapColumns = 41;
inline constexpr int kLogoWidth = 128;
inline constexpr int kLogoHeight = 20;
inline constexpr int kLogoGreyLevels = 14;
inline constexpr int kBannerWidth = 250;
inline constexpr int kBannerHeight = 100;
inline constexpr std::string_view kLogoCaption = "please wait...";
inline constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

std::vector<uint8_t> MakeGreyTexture(uint32_t seed);
std::vector<uint8_t> MakeIntensityMap(const TextFont& bold);
std::vector<uint8_t> MakeLogo(const TextFont& bold);
std::vector<uint8_t> MakeDialogBanner(uint32_t seed, const TextFont& bold);

}  // namespace ket
