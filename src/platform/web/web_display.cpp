// The display device in the browser: the back buffer is plain memory in the depth's own
// layout, and presenting expands it to RGBA for the page's canvas, then waits for the
// browser's next animation frame.
#include <emscripten.h>

#include <array>
#include <vector>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "common/fit.h"
#include "platform/flip_chain.h"
#include "platform/web/page_bridge.h"
#include "platform/web/web_parts.h"

namespace ket::web {

namespace {

// Pixels in the canvas's memory order, R, G, B, A, as one little-endian word. out may be
// row itself where the layout has four bytes: each pixel is read before it is written.
template <int32_t Depth>
void ExpandPixels(const uint8_t* row, size_t count, uint32_t* out) {
  constexpr const DepthLayout& layout = kDepthLayout<Depth>;
  for (size_t x = 0; x < count; ++x) {
    const Rgb8 c = DecodePixel(layout, LoadPixel(layout, row + x * layout.BytesPerPixel));
    out[x] = c.Red | (uint32_t{c.Green} << 8) | (uint32_t{c.Blue} << 16) | 0xFF000000u;
  }
}

// The show's own 0x00RRGGBB words to RGBA: the plain loop above reads the pixel byte by byte
// and the compiler leaves it scalar, which made this copy the largest part of a frame. Four
// pixels at a time, one byte shuffle swaps red and blue and an or sets alpha. In place too.
template <int32_t Depth>
void ExpandScreenWords(const uint8_t* row, size_t count, uint32_t* out) {
  static_assert(kDepthLayout<Depth>.IsScreenWord());
  size_t x = 0;
#if defined(__wasm_simd128__)
  const v128_t opaque = wasm_i32x4_splat(static_cast<int32_t>(0xFF000000u));
  for (; x + 4 <= count; x += 4) {
    const v128_t p = wasm_v128_load(row + 4 * x);
    wasm_v128_store(out + x, wasm_v128_or(wasm_i8x16_shuffle(p, p, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8,
                                                             11, 14, 13, 12, 15),
                                          opaque));
  }
#endif
  ExpandPixels<Depth>(row + 4 * x, count - x, out + x);
}

// One row of a layout to RGBA: the shuffle for the screen word, the plain loop for the rest.
using RowExpander = void (*)(const uint8_t* row, size_t count, uint32_t* out);

RowExpander ExpanderOf(int32_t depth) {
  return VisitDepth(
      depth,
      []<class D>(D) -> RowExpander {
        if constexpr (D::Layout.IsScreenWord()) {
          return ExpandScreenWords<D::Depth>;
        } else {
          return ExpandPixels<D::Depth>;
        }
      },
      []() -> RowExpander { return nullptr; });
}

class CanvasScreen final : public ScreenBackend {
 public:
  explicit CanvasScreen(const OsAdapter& os) : os_(os) {}
  ~CanvasScreen() override {
    if (open_) ket_page_screen_close();
  }

  bool Bind(WindowHandle window) override { return os_.NativeOf(window) != nullptr; }

  bool SetMode(int32_t width, int32_t height, const DepthLayout& layout) override {
    // A layout the table does not hold has no expansion: the mode is refused.
    const RowExpander expand = ExpanderOf(layout.Depth);
    if (expand == nullptr) return false;
    expand_ = expand;
    width_ = width;
    height_ = height;
    // Four bytes a pixel, rows without padding: the pixels fit in the canvas's own words.
    inPlace_ = layout.BytesPerPixel == sizeof(uint32_t);
    pitch_ = width * static_cast<int32_t>(layout.BytesPerPixel);
    ket_page_screen_open(width, height, layout.Depth);
    open_ = true;
    return true;
  }

  void RestoreMode() override {
    if (open_) ket_page_screen_close();
    open_ = false;
  }

  bool CreateBuffer() override {
    const size_t rows = static_cast<size_t>(height_);
    // At four bytes a pixel (32 bits) the back buffer is the canvas's own memory, expanded in
    // place: a frame then crosses one buffer of its size less on its way to the canvas, and
    // at 640x480 that pass over memory cost as much as the expansion itself.
    if (!inPlace_) buffer_.assign(static_cast<size_t>(pitch_) * rows, 0);
    // The picture starts black, not empty.
    rgba_.assign(static_cast<size_t>(width_) * rows, 0xFF000000u);
    Show();
    return true;
  }

  void DropBuffer() override {
    buffer_ = {};
    rgba_ = {};
  }

  bool HasBuffer() const override { return !rgba_.empty(); }

  bool LockBuffer(void** pixels, int32_t* pitch) override {
    *pixels = inPlace_ ? static_cast<void*>(rgba_.data()) : buffer_.data();
    *pitch = pitch_;
    return true;
  }

  void UnlockBuffer() override {}

  bool Present() override {
    if (inPlace_) {
      // Rows without padding: the whole frame as one row, in place.
      const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
      expand_(reinterpret_cast<const uint8_t*>(rgba_.data()), count, rgba_.data());
    } else {
      for (int32_t y = 0; y < height_; ++y) {
        expand_(buffer_.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch_),
                static_cast<size_t>(width_),
                rgba_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_));
      }
    }
    Show();
    // One pass of the show's loop per displayed frame; the browser runs in between.
    ket_page_wait_frame();
    return true;
  }

 private:
  const OsAdapter& os_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  RowExpander expand_ = nullptr;
  bool inPlace_ = false;
  int32_t pitch_ = 0;
  bool open_ = false;
  std::vector<uint8_t> buffer_;
  std::vector<uint32_t> rgba_;

  void Show() { ket_page_present(reinterpret_cast<const uint8_t*>(rgba_.data()), width_, height_); }
};

}  // namespace

std::unique_ptr<DisplayDevice> MakeDisplayDevice(const OsAdapter& os) {
  return MakeScreenDevice([&os] { return std::make_shared<CanvasScreen>(os); });
}

}  // namespace ket::web

extern "C" EMSCRIPTEN_KEEPALIVE const int32_t* ket_web_fit(int width, int height, int roomWidth,
                                                           int roomHeight) {
  // One answer at a time: the page reads it before it asks again.
  static std::array<int32_t, 5> answer{};
  const ket::PictureFit fit = ket::FitPicture(width, height, roomWidth, roomHeight);
  answer = {fit.Left, fit.Top, fit.Width, fit.Height, fit.Smooth ? 1 : 0};
  return answer.data();
}
