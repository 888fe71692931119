// A test show on the real driver and the real SDL platform: every frame is a pattern that
// a screenshot can check (the top half stripes of one pixel, black and white; the bottom
// half the colour 0x123456), and the program says on standard output what it saw. The
// Windows tests build it too, as a window program like ket.exe.
#if defined(__linux__)
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cstdio>

#include "common/screen.h"
#include "display/display.h"
#include "platform/sdl/sdl_platform.h"
#include "show/driver.h"
#include "show/timeline.h"

namespace {

void DrawPattern() {
  const int32_t width = ket::Screen.ScreenWidth;
  const int32_t height = ket::Screen.ScreenHeight;
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* row = ket::Screen.ScreenBuffer + static_cast<ptrdiff_t>(y) * width;
    for (int32_t x = 0; x < width; ++x) {
      row[x] = y < height / 2 ? ((x % 2 == 0) ? 0x00FFFFFFu : 0u) : 0x00123456u;
    }
  }
}

}  // namespace

int main() {
#if defined(__linux__)
  // Mesa's software GL driver is unloaded at exit before the leak check runs, which leaves
  // its own allocations with no library name for the suppressions to match; keeping it
  // mapped for the whole process lets them apply.
  dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
#endif
  ket::SdlPlatform platform;
  platform.Install(&ket::DisplayResources());
  int frames = 0;
  const ket::ShowOperations show{
      .PrepareShow = [] { std::puts("prepared"); },
      .ComposeFrame =
          [&frames](ket::FrameContext) {
            DrawPattern();
            if (frames++ == 0) {
              std::printf("first frame %dx%d at %d bits\n", ket::Screen.ScreenWidth,
                          ket::Screen.ScreenHeight, ket::Display.ScreenDepth);
              std::fflush(stdout);
            }
          },
      .ReleaseShow =
          [&frames] {
            std::printf("released after %d frames at order %d\n", frames, ket::Show.MusicOrder);
          },
      // It ends where ket does, so the tests see the driver end a show by itself.
      .End = ket::KetShow().End,
  };
  const int code = ket::WinMain(show);
  std::fflush(stdout);
  return code;
}
