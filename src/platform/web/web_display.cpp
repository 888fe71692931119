// The display device in the browser: the back buffer is plain memory in the depth's own
// layout, and presenting expands it to RGBA for the page's canvas, then waits for the
// browser's next animation frame.
#include <vector>

#include "platform/flip_chain.h"
#include "platform/web/page_bridge.h"
#include "platform/web/web_parts.h"

namespace ket::web {

namespace {

// Widens a 5- or 6-bit channel to 8 bits by repeating its top bits, so full scale stays
// full scale (31 -> 255) and zero stays zero.
constexpr uint8_t Widen5(uint32_t v) {
  return static_cast<uint8_t>((v << 3) | (v >> 2));
}
constexpr uint8_t Widen6(uint32_t v) {
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

void ExpandRow(int32_t depth, const uint8_t* row, int32_t width, uint8_t* out) {
  for (int32_t x = 0; x < width; ++x, out += 4) {
    switch (depth) {
      case 15: {
        const uint32_t p = row[x * 2] | (row[x * 2 + 1] << 8);
        out[0] = Widen5((p >> 10) & 31);
        out[1] = Widen5((p >> 5) & 31);
        out[2] = Widen5(p & 31);
        break;
      }
      case 16: {
        const uint32_t p = row[x * 2] | (row[x * 2 + 1] << 8);
        out[0] = Widen5((p >> 11) & 31);
        out[1] = Widen6((p >> 5) & 63);
        out[2] = Widen5(p & 31);
        break;
      }
      case 24:
        out[0] = row[x * 3 + 2];
        out[1] = row[x * 3 + 1];
        out[2] = row[x * 3];
        break;
      default:  // 32: 0x00RRGGBB words, little-endian in memory as B, G, R, 0
        out[0] = row[x * 4 + 2];
        out[1] = row[x * 4 + 1];
        out[2] = row[x * 4];
        break;
    }
    out[3] = 255;
  }
}

class CanvasScreen final : public ScreenBackend {
 public:
  explicit CanvasScreen(WebOs& os) : os_(os) {}
  ~CanvasScreen() override {
    if (open_) ket_page_screen_close();
  }

  bool Bind(WindowHandle window) override { return os_.IsWindow(window); }

  bool SetMode(int32_t width, int32_t height, const DepthLayout& layout) override {
    width_ = width;
    height_ = height;
    depth_ = layout.Depth;
    pitch_ = width * static_cast<int32_t>(layout.BitCount / 8);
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
    buffer_.assign(static_cast<size_t>(pitch_) * rows, 0);
    rgba_.assign(static_cast<size_t>(width_) * rows * 4, 0);
    // The picture starts black, not empty.
    for (size_t i = 3; i < rgba_.size(); i += 4) rgba_[i] = 255;
    ket_page_present(rgba_.data(), width_, height_);
    return true;
  }

  void DropBuffer() override {
    buffer_ = {};
    rgba_ = {};
  }

  bool HasBuffer() const override { return !buffer_.empty(); }

  bool LockBuffer(void** pixels, int32_t* pitch) override {
    *pixels = buffer_.data();
    *pitch = pitch_;
    return true;
  }

  void UnlockBuffer() override {}

  bool Present() override {
    for (int32_t y = 0; y < height_; ++y) {
      ExpandRow(depth_, buffer_.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch_),
                width_, rgba_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_) * 4);
    }
    ket_page_present(rgba_.data(), width_, height_);
    // One pass of the show's loop per displayed frame; the browser runs in between.
    ket_page_wait_frame();
    return true;
  }

 private:
  WebOs& os_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t depth_ = 32;
  int32_t pitch_ = 0;
  bool open_ = false;
  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> rgba_;
};

class Device final : public DisplayDevice {
 public:
  explicit Device(WebOs& os) : os_(os) {}
  DeviceResult Create(const void* driver, DisplayObject** object, void* /*outer*/) override {
    if (driver != nullptr || object == nullptr) return kDeviceFailed;
    *object = MakeFlipChainObject(std::make_shared<CanvasScreen>(os_));
    return kDeviceOk;
  }

 private:
  WebOs& os_;
};

}  // namespace

std::unique_ptr<DisplayDevice> MakeDisplayDevice(WebOs& os) {
  return std::make_unique<Device>(os);
}

}  // namespace ket::web
