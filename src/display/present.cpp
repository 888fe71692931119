// Frame presentation: the 32-bit ScreenBuffer converted into the back buffer's layout, then
// flipped; and the two red-first rectangle copies.
#include <cstring>

#include "common/bands.h"
#include "common/depth_layout.h"
#include "display/convert.h"
#include "display/display.h"

namespace ket {

namespace {

// A frame is converted in four bands of rows, fewer than 16 rows a band in one.
constexpr int32_t kConvertBands = 4;
constexpr int32_t kMinBandRows = 16;

void CopyRectToBytes(uint8_t* destination, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     const uint32_t* source, int32_t sourceWidth, bool padByte) {
  // Widths in 64 bits: the difference of two 32-bit bounds may not fit in 32.
  const int64_t columns = static_cast<int64_t>(right) - left;
  const int64_t rows = static_cast<int64_t>(bottom) - top;
  if (columns <= 0 || rows <= 0) return;
  for (int64_t y = 0; y < rows; ++y) {
    const uint32_t* row = source + (top + y) * sourceWidth + left;
    for (int64_t x = 0; x < columns; ++x) {
      const uint32_t p = row[x];
      *destination++ = static_cast<uint8_t>(p >> 16);
      *destination++ = static_cast<uint8_t>(p >> 8);
      *destination++ = static_cast<uint8_t>(p);
      if (padByte) *destination++ = 0;
    }
  }
}

}  // namespace

void ConvertFrame(const uint32_t* source, int32_t width, int32_t height, int32_t depth,
                  uint8_t* destination, int32_t pitchBytes) {
  // One choice per frame of the depth's kernel, then the rows in bands shared between the
  // cores (common/bands.h); each band is a plain loop over its rows.
  const DepthLayout* layout = DepthLayoutOf(depth);
  if (layout == nullptr) return;  // no layout for any other depth: nothing is written
  // The screen word's own layout takes the words as they are; every other has its kernel.
  const RowConverter convertRow = layout->IsScreenWord() ? nullptr : FastRowConverter(depth);
  const size_t rowBytes = static_cast<size_t>(width) * sizeof(uint32_t);
  // Words into rows without padding: each band is one block.
  const bool block = convertRow == nullptr && static_cast<size_t>(pitchBytes) == rowBytes;
  const int32_t bands = height >= kConvertBands * kMinBandRows ? kConvertBands : 1;
  RunBands(bands, [&](int32_t band) {
    const auto first = static_cast<int32_t>(static_cast<int64_t>(height) * band / bands);
    const auto end = static_cast<int32_t>(static_cast<int64_t>(height) * (band + 1) / bands);
    const uint32_t* sourceRow = source + static_cast<ptrdiff_t>(first) * width;
    uint8_t* row = destination + static_cast<ptrdiff_t>(first) * pitchBytes;
    if (block) {
      if (end > first) std::memcpy(row, sourceRow, rowBytes * static_cast<size_t>(end - first));
      return;
    }
    for (int32_t y = first; y < end; ++y, sourceRow += width, row += pitchBytes) {
      if (convertRow == nullptr) {
        std::memcpy(row, sourceRow, rowBytes);  // the words as they are
      } else {
        convertRow(sourceRow, width, row);
      }
    }
  });
}

void PresentFrame() {
  OsServices& os = *Platform.Os;
  SurfaceDesc desc{};
  desc.Size = kSurfaceDescSize;
  if (Display.BackBuffer->Lock(nullptr, &desc, kLockWait, nullptr) >= 0) {
    ConvertFrame(Display.ScreenBuffer, Display.ModeWidth, Display.ModeHeight, Display.ScreenDepth,
                 static_cast<uint8_t*>(desc.Surface), desc.Pitch);
    if (Display.BackBuffer->Unlock(nullptr) < 0) {
      os.OutputDebugStringA("BackBuffer->Unlock() Failed!");
    }
  }
  // A lost surface keeps failing here every frame; the show goes on regardless.
  if (Display.FrontBuffer->Flip(nullptr, kFlipWait) < 0) {
    os.OutputDebugStringA("FrontBuffer->Flip() Failed!");
  }
}

void CopyRectToRGB24(uint8_t* destination, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     const uint32_t* source, int32_t sourceWidth) {
  CopyRectToBytes(destination, left, top, right, bottom, source, sourceWidth, false);
}

void CopyRectToRGBX32(uint8_t* destination, int32_t left, int32_t top, int32_t right,
                      int32_t bottom, const uint32_t* source, int32_t sourceWidth) {
  CopyRectToBytes(destination, left, top, right, bottom, source, sourceWidth, true);
}

}  // namespace ket
