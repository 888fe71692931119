// Borrowing the library's process-wide state. See library_scope.h for the contract.
#include "scenekit/library_scope.h"

#include <cstdlib>

#include "library/raster/raster.h"
#include "showfx/tables.h"

namespace ket {

// The initializers copy both globals before the body overwrites them, so the destructor has the
// earlier values to put back.
LibraryScope::LibraryScope(int32_t width, int32_t height) : screen_(Screen), tables_(Tables) {
  shade_.resize(kLookupTableBytes);
  contrast_.resize(kLookupTableBytes);
  BuildShadeTable(shade_.data());
  BuildContrastTable(contrast_.data());
  Screen.ScreenWidth = width;
  Screen.ScreenHeight = height;
  Tables.ShadeTable = shade_.data();
  Tables.ContrastTable = contrast_.data();
  ResetEdgeTables();
}

LibraryScope::~LibraryScope() {
  for (size_t slot = 0; slot < Screen.PictureTable.size(); ++slot) {
    // A slot the scene set to null also differs, but free ignores null.
    if (Screen.PictureTable[slot] != screen_.PictureTable[slot]) {
      std::free(Screen.PictureTable[slot]);
    }
  }
  // This must follow the loop, which still reads the scene's pointers from Screen.
  Screen = screen_;
  Tables = tables_;
}

}  // namespace ket
