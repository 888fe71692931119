// scenekit/library_scope.h — borrowing the library's process-wide state for one scene.
//
// Contract: a LibraryScope saves `Screen` and `Tables`, builds its own shade and contrast
// tables, points `Tables` at them, sets the screen size to the given canvas and resets the
// edge tables. The caller then sets `Screen.ScreenBuffer` and draws. On destruction every
// picture slot whose pointer differs from the one saved (a picture the scene put there) is
// freed, and `Screen` and `Tables` are restored, so tools and tests can render next to
// other users of the shared state.
#pragma once

#include <cstdint>
#include <vector>

#include "common/screen.h"

namespace ket {

class LibraryScope {
 public:
  LibraryScope(int32_t width, int32_t height);
  ~LibraryScope();
  LibraryScope(const LibraryScope&) = delete;
  LibraryScope& operator=(const LibraryScope&) = delete;

  const uint8_t* Shade() const { return shade_.data(); }
  const uint8_t* Contrast() const { return contrast_.data(); }

 private:
  ScreenState screen_;
  TableState tables_;
  std::vector<uint8_t> shade_;
  std::vector<uint8_t> contrast_;
};

}  // namespace ket
