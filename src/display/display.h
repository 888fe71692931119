// display/display.h — the show's window, start dialog, full-screen set-up and frame
// presentation, on top of the platform interfaces (platform/platform.h).
//
// Contract:
//  * RegisterMainWindow registers the window class "ket" and creates the hidden window
//    (CreateMainWindow) named Display.MainWindowName: "ket" unless the program of a show of
//    one's own set its caption there before the driver runs; MainWindowProc sets Show.QuitRequested
//    on Escape and on a close request; PumpMessages handles at most one waiting message per call,
//    never waiting for one.
//  * OpenDisplay(window, instance) runs the start dialog (StartDialogProc), then makes the
//    device object, the exclusive full-screen mode of the chosen resolution and depth, the
//    flipping pair of surfaces and the ScreenBuffer. It returns 0 when the display is ready
//    and 1 on failure, with a message box (caption "dx error") where the failed step has
//    one, the debugger line "DDraw Error" after the device object exists, and everything
//    it created released again.
//  * CloseDisplay(window) runs the same release sequence: back buffer, front buffer,
//    device object (exclusive mode again, desktop mode restored, released), ScreenBuffer;
//    each step only if its object exists, each pointer nulled, so it may run any number of
//    times.
//  * PresentFrame converts the whole ScreenBuffer into the locked back buffer at
//    ScreenDepth (ConvertFrame), unlocks it and flips; failures only write debugger lines.
//  * ConvertFrame writes each pixel in its depth's layout (the table of common/depth_layout.h,
//    EncodePixel): 15 -> ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x1F);
//    16 -> ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x1F); 24 -> bytes
//    blue, green, red; the screen word's own layout (32) -> the word itself, top byte
//    included. A depth outside the table writes nothing. Rows start pitch bytes apart; the
//    bytes after each row's pixels are not touched. Bands of rows may be converted on two cores at
//    once (common/bands.h); the bytes are the same.
//  * CopyRectToRGB24 / CopyRectToRGBX32 pack columns left..right-1 of rows top..bottom-1 of
//    a 32-bit image as bytes red, green, blue (and 0 for RGBX), rows without gaps; an empty
//    or inverted rectangle writes nothing. The show itself never calls them: they belong to
//    the presentation's interface for scenes (red first, unlike the 24-bit surface), and
//    stay though only their tests call them in this tree.
//  * DisplayResources() is the table holding the start dialog (kStartDialogId) and its
//    bitmap (kStartBitmapId); the program installs its platform with it.
//  * StartDialogFor(caption, banner) is the same start dialog for a show of its own: the
//    same controls and procedure, with the show's caption and its own banner picture (ket's
//    when banner is null; any size, centred in the bitmap control's frame). It owns copies
//    of both, so the caller's may go; its Table() lives as long as it does. ket's own
//    DisplayResources() is never changed by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/resources.h"

namespace ket {

inline constexpr int32_t kStartDialogId = 102;
inline constexpr int32_t kStartBitmapId = 104;
inline constexpr int32_t kButton32bpp = 1000;
inline constexpr int32_t kButton24bpp = 1001;
inline constexpr int32_t kButtonStart = 1004;
inline constexpr int32_t kButton320x240 = 1006;
inline constexpr int32_t kStartBitmapWidth = 250;
inline constexpr int32_t kStartBitmapHeight = 100;

inline constexpr int32_t kResolution640x480 = 1;
inline constexpr int32_t kResolution320x240 = 2;

struct DisplayLayerState {
  InstanceHandle Instance = InstanceHandle::None;
  WindowClass MainWindowClass{};
  WindowHandle MainWindow = WindowHandle::None;
  // What the desktop shows for the show in its title and task switcher.
  std::string MainWindowName = "ket";

  int32_t ChosenDepth = 32;
  int32_t ChosenResolution = kResolution640x480;
  int32_t ModeWidth = 0;
  int32_t ModeHeight = 0;
  int32_t ScreenDepth = 0;

  DisplayObject* DirectDraw = nullptr;
  DisplaySurface* FrontBuffer = nullptr;
  DisplaySurface* BackBuffer = nullptr;
  uint32_t* ScreenBuffer = nullptr;

  // The heap allocator behind the ScreenBuffer (freed with std::free); replaceable so that
  // the allocation failure can be exercised.
  void* (*Allocate)(size_t bytes) = std::malloc;
};

extern DisplayLayerState Display;
void ResetDisplayState();

// Window and message pump.
void RegisterMainWindow();
void CreateMainWindow();
intptr_t MainWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void PumpMessages();

// Start dialog and display set-up.
intptr_t StartDialogProc(WindowHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);
int32_t OpenDisplay(WindowHandle window, InstanceHandle instance);
void CloseDisplay(WindowHandle window);
DeviceResult SetScreenMode(int32_t width, int32_t height, int32_t depth);
int32_t GetScreenWidth();
int32_t GetScreenHeight();
uint32_t* GetScreenBuffer();
const ResourceTable& DisplayResources();

class StartDialogFor {
 public:
  StartDialogFor(std::string caption, const BitmapResource* banner);
  StartDialogFor(const StartDialogFor&) = delete;
  StartDialogFor& operator=(const StartDialogFor&) = delete;

  const ResourceTable& Table() const { return table_; }

 private:
  std::string caption_;
  std::vector<uint32_t> palette_;
  std::vector<uint8_t> pixels_;
  BitmapResource banner_{};
  DialogTemplate dialog_{};
  DialogResource dialogs_[1]{};
  BitmapEntry bitmaps_[1]{};
  ResourceTable table_{};
};

// Presentation.
void PresentFrame();
void ConvertFrame(const uint32_t* source, int32_t width, int32_t height, int32_t depth,
                  uint8_t* destination, int32_t pitchBytes);
void CopyRectToRGB24(uint8_t* destination, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     const uint32_t* source, int32_t sourceWidth);
void CopyRectToRGBX32(uint8_t* destination, int32_t left, int32_t top, int32_t right,
                      int32_t bottom, const uint32_t* source, int32_t sourceWidth);

}  // namespace ket
