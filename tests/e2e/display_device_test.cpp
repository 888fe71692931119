// The real display device under a private X server: at each depth the frame presented
// through PresentFrame reaches the screen with its colours in the right channels, scaled
// by whole numbers and letterboxed.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "common/depth_layout.h"
#include "display/display.h"
#include "e2e/xserver.h"
#include "platform/sdl/sdl_platform.h"

namespace ket::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
// Four bands, one channel full in each of the first three; full channels survive every
// depth's truncation as the top of the range.
constexpr std::array<uint32_t, 4> kBands = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};

TEST(DisplayDeviceTest, EveryDepthShowsTheFrameInItsChannels) {
  // Mesa's software GL driver stays mapped so that leak reports can name it (see lsan.supp).
  dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
  const fs::path directory =
      fs::temp_directory_path() / ("ket_e2e_display_" + std::to_string(getpid()));
  fs::create_directories(directory);
  {
    XServer server(directory);
    ASSERT_TRUE(server.Start(true)) << server.Error();
    SdlPlatform platform;
    platform.Install(&DisplayResources());
    ResetDisplayState();
    RegisterMainWindow();
    ASSERT_NE(Display.MainWindow, WindowHandle::None);

    for (int32_t depth : {15, 16, 24, 32}) {
      SCOPED_TRACE(depth);
      DisplayObject* object = nullptr;
      ASSERT_EQ(Platform.Display->Create(nullptr, &object, nullptr), kDeviceOk);
      Display.DirectDraw = object;
      ASSERT_EQ(object->SetCooperativeLevel(Display.MainWindow, 0x11), kDeviceOk);
      Display.ModeWidth = kWidth;
      Display.ModeHeight = kHeight;
      ASSERT_EQ(SetScreenMode(kWidth, kHeight, depth), kDeviceOk);
      SurfaceDesc desc{.Size = kSurfaceDescSize,
                       .Flags = kDescCaps | kDescBackBufferCount,
                       .BackBufferCount = 1,
                       .Caps = kCapsPrimarySurface | kCapsFlip | kCapsComplex | kCapsVideoMemory};
      ASSERT_EQ(object->CreateSurface(&desc, &Display.FrontBuffer, nullptr), kDeviceOk);
      ASSERT_EQ(Display.FrontBuffer->GetAttachedSurface(kCapsBackBuffer, &Display.BackBuffer),
                kDeviceOk);
      PixelFormat format{.Size = kPixelFormatSize};
      ASSERT_EQ(Display.FrontBuffer->GetPixelFormat(&format), kDeviceOk);
      EXPECT_EQ(format.BitCount, static_cast<uint32_t>(depth == 15 ? 16 : depth));

      // The lock hands out the whole surface with a pitch that holds a row.
      SurfaceDesc locked{.Size = kSurfaceDescSize};
      ASSERT_EQ(Display.BackBuffer->Lock(nullptr, &locked, kLockWait, nullptr), kDeviceOk);
      EXPECT_NE(locked.Surface, nullptr);
      EXPECT_GE(locked.Pitch, kWidth * static_cast<int32_t>(DepthLayoutOf(depth)->BytesPerPixel));
      EXPECT_LT(Display.BackBuffer->Lock(nullptr, &locked, kLockWait, nullptr), 0);
      ASSERT_EQ(Display.BackBuffer->Unlock(nullptr), kDeviceOk);

      Display.ScreenBuffer =
          static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * kWidth * kHeight));
      for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
          Display.ScreenBuffer[y * kWidth + x] = kBands[static_cast<size_t>(x / (kWidth / 4))];
        }
      }
      for (int frame = 0; frame < 3; ++frame) {
        PresentFrame();
        PumpMessages();
        std::this_thread::sleep_for(100ms);
      }
      const std::vector<uint8_t> shot = server.Screenshot();
      ASSERT_EQ(shot.size(), static_cast<size_t>(XServer::kWidth * XServer::kHeight * 3));
      // 320 x 240 on 1280 x 1024: four times, with 32 rows of black above and below.
      EXPECT_EQ(XServer::PixelAt(shot, 640, 10), 0u);
      EXPECT_EQ(XServer::PixelAt(shot, 640, 1013), 0u);
      for (size_t band = 0; band < kBands.size(); ++band) {
        const uint32_t seen = XServer::PixelAt(shot, static_cast<int>(band * 320 + 160), 512);
        for (int shift : {16, 8, 0}) {
          const bool full = ((kBands[band] >> shift) & 0xFF) != 0;
          const uint32_t channel = (seen >> shift) & 0xFF;
          EXPECT_TRUE(full ? channel >= 0xF0 : channel <= 0x0F)
              << "band " << band << " shows " << std::hex << seen;
        }
      }
      CloseDisplay(Display.MainWindow);
      EXPECT_EQ(Display.ScreenBuffer, nullptr);
    }
  }
  ResetDisplayState();
  fs::remove_all(directory);
}

}  // namespace
}  // namespace ket::testing
