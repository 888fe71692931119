// Shared set-up for the rasterizer tests: a target with guard words on both sides, the
// screen state pointing at it, and a check that the edge tables are empty.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/screen.h"
#include "library/raster/raster.h"

namespace ket::raster_test {

inline constexpr uint32_t kGuardWord = 0xDEADBEEF;
inline constexpr size_t kGuardWords = 4096;

// A width x height target between two guard bands that no filler may touch.
class GuardedTarget {
 public:
  GuardedTarget(int32_t width, int32_t height, uint32_t fill)
      : width_(width),
        height_(height),
        words_(kGuardWords * 2 + static_cast<size_t>(width) * static_cast<size_t>(height),
               kGuardWord) {
    std::fill(Pixels(), Pixels() + Size(), fill);
  }
  uint32_t* Pixels() { return words_.data() + kGuardWords; }
  const uint32_t* Pixels() const { return words_.data() + kGuardWords; }
  size_t Size() const { return static_cast<size_t>(width_) * static_cast<size_t>(height_); }
  uint32_t At(int32_t x, int32_t y) const {
    return Pixels()[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
  }
  std::vector<uint32_t> Copy() const { return {Pixels(), Pixels() + Size()}; }
  bool GuardsIntact() const {
    const auto intact = [](const uint32_t* p) {
      return std::all_of(p, p + kGuardWords, [](uint32_t w) { return w == kGuardWord; });
    };
    return intact(words_.data()) && intact(Pixels() + Size());
  }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

 private:
  int32_t width_, height_;
  std::vector<uint32_t> words_;
};

// Points the screen state at a width x height target and resets the rasterizer.
inline void UseScreen(int32_t width, int32_t height, uint32_t* buffer = nullptr) {
  ResetSharedState();
  Screen.ScreenWidth = width;
  Screen.ScreenHeight = height;
  Screen.ScreenBuffer = buffer;
  ResetEdgeTables();
}

inline bool EdgeTablesEmpty() {
  return std::all_of(Raster.LeftX.begin(), Raster.LeftX.end(),
                     [](int32_t x) { return x == kEmptyLeftX; }) &&
         std::all_of(Raster.RightX.begin(), Raster.RightX.end(),
                     [](int32_t x) { return x == kEmptyRightX; });
}

inline PolyVertex At(int32_t x, int32_t y, int32_t z = 0, int32_t u = 0, int32_t v = 0) {
  return {x, y, z, u, v};
}

}  // namespace ket::raster_test
