// Frame presentation: the 32-bit ScreenBuffer converted into the back buffer's layout, then
// flipped; and the two red-first rectangle copies.
#include <cstring>

#include "display/display.h"

namespace ket {

namespace {

// Each channel keeps its top bits; the dropped low bits are not rounded.
constexpr uint16_t ToXrgb1555(uint32_t p) {
  return static_cast<uint16_t>(((p >> 9) & 0x7C00u) | ((p >> 6) & 0x03E0u) | ((p >> 3) & 0x001Fu));
}

constexpr uint16_t ToRgb565(uint32_t p) {
  return static_cast<uint16_t>(((p >> 8) & 0xF800u) | ((p >> 5) & 0x07E0u) | ((p >> 3) & 0x001Fu));
}

// Writes through memcpy: the surface's rows need not be aligned for 16-bit stores.
void ConvertRow15(const uint32_t* source, int32_t width, uint8_t* row) {
  for (int32_t x = 0; x < width; ++x) {
    const uint16_t word = ToXrgb1555(source[x]);
    std::memcpy(row + 2 * x, &word, sizeof(word));
  }
}

void ConvertRow16(const uint32_t* source, int32_t width, uint8_t* row) {
  for (int32_t x = 0; x < width; ++x) {
    const uint16_t word = ToRgb565(source[x]);
    std::memcpy(row + 2 * x, &word, sizeof(word));
  }
}

void ConvertRow24(const uint32_t* source, int32_t width, uint8_t* row) {
  for (int32_t x = 0; x < width; ++x) {
    const uint32_t p = source[x];
    row[3 * x + 0] = static_cast<uint8_t>(p);
    row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
    row[3 * x + 2] = static_cast<uint8_t>(p >> 16);
  }
}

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
  // One branch per frame on the depth, then a plain loop per row.
  void (*convertRow)(const uint32_t*, int32_t, uint8_t*) = nullptr;
  switch (depth) {
    case 15:
      convertRow = ConvertRow15;
      break;
    case 16:
      convertRow = ConvertRow16;
      break;
    case 24:
      convertRow = ConvertRow24;
      break;
    case 32:
      break;
    default:
      return;  // no layout is defined for any other depth
  }
  const size_t rowBytes = static_cast<size_t>(width) * sizeof(uint32_t);
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* sourceRow = source + static_cast<ptrdiff_t>(y) * width;
    uint8_t* row = destination + static_cast<ptrdiff_t>(y) * pitchBytes;
    if (convertRow == nullptr) {
      std::memcpy(row, sourceRow, rowBytes);  // 32 bits: the words as they are
    } else {
      convertRow(sourceRow, width, row);
    }
  }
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
