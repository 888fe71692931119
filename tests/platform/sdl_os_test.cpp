// The SDL operating-system services and display device without a display: SDL's invisible
// "offscreen" driver counts as none.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/sdl/sdl_platform.h"

namespace ket {
namespace {

// Drives one SdlPlatform under SDL's offscreen driver: message boxes and debug strings land on
// standard error, classes still register, and windows, dialogs and the display object report
// failure. This callback only fills the procedure arguments.
intptr_t IgnoreMessages(WindowHandle, uint32_t, uintptr_t, intptr_t) {
  return 0;
}

TEST(SdlWithoutDisplayTest, EverythingVisibleFailsAndBoxesGoToStandardError) {
  // SDL chooses its video driver when video starts, so this must precede the platform's
  // construction.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SdlPlatform platform;
  OsServices& os = platform.Os();

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(
      os.MessageBoxA(os.GetForegroundWindow(), "cant open", "directx fukfuk error", kMessageBoxOk),
      kCommandOk);
  os.OutputDebugStringA("DDraw Error");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "directx fukfuk error: cant open\nDDraw Error\n");

  const WindowClass windowClass{.Proc = IgnoreMessages, .ClassName = "ket"};
  EXPECT_NE(os.RegisterClassA(windowClass), 0);
  EXPECT_EQ(os.RegisterClassA(windowClass), 0);  // one class per name
  // The class is registered by now, so a missing class cannot explain the failure.
  EXPECT_EQ(os.CreateWindowExA(0, "ket", "ket", kStyleOverlappedWindow, 0, 0, 0, 0,
                               WindowHandle::None, 0, os.GetModuleHandleA(nullptr), nullptr),
            WindowHandle::None);
  // IgnoreMessages returns 0, so -1 cannot have come from the callback.
  EXPECT_EQ(
      os.DialogBoxParamA(os.GetModuleHandleA(nullptr), 102, WindowHandle::None, IgnoreMessages, 0),
      -1);
  Message message;
  EXPECT_FALSE(os.PeekMessageA(&message, WindowHandle::None, 0, 0, kPeekNoRemove));

  DisplayObject* object = nullptr;
  EXPECT_LT(platform.Display().Create(nullptr, &object, nullptr), 0);
  EXPECT_EQ(object, nullptr);
  // EXPECT failures do not return early, so this still runs and later tests in the process do not
  // inherit the driver.
  unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
}  // namespace ket
