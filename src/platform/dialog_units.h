// platform/dialog_units.h — how big a dialog unit is on the screen, for every dialog that
// lays a DialogTemplate out itself (the desktop's and the page's).
//
// Contract:
//  * The dialog font is the classic 8-point one: its average character is
//    kDialogFontWidthPixels wide and kDialogFontHeightPixels high at 96 dots per inch.
//  * A horizontal dialog unit is a quarter of that width, a vertical one an eighth of that
//    height, so a template's frame in pixels is its units times kPixelsPerDialogUnitX and
//    kPixelsPerDialogUnitY (times the display's scale), rounded. (167 x 62 units make the
//    250 x 100 picture's frame.)
#pragma once

namespace ket {

inline constexpr int kDialogFontWidthPixels = 6;
inline constexpr int kDialogFontHeightPixels = 13;
inline constexpr float kPixelsPerDialogUnitX = kDialogFontWidthPixels / 4.0f;
inline constexpr float kPixelsPerDialogUnitY = kDialogFontHeightPixels / 8.0f;

}  // namespace ket
