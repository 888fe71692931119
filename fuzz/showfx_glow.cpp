// Drives the glow field and the blend with arbitrary grid contents, times, intensities,
// widths, keeps and lengths. The sanitizers turn any access outside the grid, the palette,
// the tables or the target into a crash.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "showfx/blend.h"
#include "showfx/glow_field.h"
#include "showfx/tables.h"

namespace {

struct Reader {
  const uint8_t* Data;
  std::size_t Size;
  template <typename T>
  T Take() {
    T value{};
    const std::size_t n = Size < sizeof(T) ? Size : sizeof(T);
    std::memcpy(&value, Data, n);
    Data += n;
    Size -= n;
    return value;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static std::vector<uint8_t> shade = [] {
    std::vector<uint8_t> table(ket::kLookupTableBytes);
    ket::BuildShadeTable(table.data());
    return table;
  }();
  static std::vector<uint8_t> texture = [] {
    std::vector<uint8_t> grey(ket::kLookupTableBytes);
    for (std::size_t n = 0; n < grey.size(); ++n) grey[n] = static_cast<uint8_t>(n * 13 + (n >> 9));
    return grey;
  }();

  Reader in{data, size};
  ket::GlowField field;
  if (!field.Setup()) return 0;
  field.Shade = shade.data();
  field.Texture = texture.data();

  const int32_t time = in.Take<int32_t>();
  // Intensities far past 255 only make more sources; cap them so a run stays short.
  const int32_t intensity = in.Take<int16_t>() % 2048;
  const auto widthChoice = in.Take<uint16_t>();
  const int32_t width = widthChoice % 3 == 0   ? 320
                        : widthChoice % 3 == 1 ? 640
                                               : widthChoice % 1400;
  // The rest of the input overwrites the grid, as the owner may.
  const std::size_t gridBytes = ket::kGlowElements * sizeof(int32_t);
  std::memcpy(field.Grid, in.Data, in.Size < gridBytes ? in.Size : gridBytes);

  field.Update(time, intensity);
  field.Diffuse(static_cast<int32_t>(widthChoice >> 8) - 64);

  field.Width = width;
  const int32_t block = width == 320 ? 8 : 16;
  const std::size_t pixels = width >= 40 * block ? static_cast<std::size_t>(width) * 30 * block : 1;
  std::vector<uint32_t> target(pixels);
  field.Render(target.data());

  // Any keep, any length up to the buffer, any misalignment.
  const std::size_t capacity = pixels * 4;
  const std::size_t offset = (widthChoice & 7u) % capacity;
  const std::size_t bytes = (size * 37) % (capacity - offset + 1);
  std::vector<uint8_t> picture(bytes + offset + 1, 0x5A);
  ket::BlendPicture(static_cast<uint32_t>(time), picture.data() + offset,
                    reinterpret_cast<uint8_t*>(target.data()) + offset, bytes);
  return 0;
}
