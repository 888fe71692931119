// The start dialog, the exclusive full-screen set-up and its release.
#include <array>

#include "display/display.h"

namespace ket {

namespace {

constexpr char kDisplayErrorCaption[] = "dx error";
constexpr char kDisplayErrorLine[] = "DDraw Error";
constexpr uint32_t kExclusiveFullScreen = kCooperativeExclusive | kCooperativeFullScreen;
constexpr uint32_t kStartDialogStyle = 0x80C800C0;  // popup, caption, system menu, modal frame

// Tab order as the dialog is laid out; "32bpp" and "24bpp" share a group, "320x240" is alone
// in its own, so once clicked nothing in the dialog unchecks it.
constexpr std::array<DialogControl, 5> kStartDialogControls = {{
    {.Kind = ControlKind::DefaultPushButton,
     .Id = kButtonStart,
     .Text = "START",
     .X = 124,
     .Y = 85,
     .Width = 50,
     .Height = 16,
     .TabStop = true},
    {.Kind = ControlKind::AutoRadioButton,
     .Id = kButton32bpp,
     .Text = "32bpp",
     .X = 7,
     .Y = 70,
     .Width = 48,
     .Height = 15,
     .Group = true,
     .TabStop = true},
    {.Kind = ControlKind::AutoRadioButton,
     .Id = kButton24bpp,
     .Text = "24bpp",
     .X = 7,
     .Y = 86,
     .Width = 42,
     .Height = 15,
     .TabStop = true},
    {.Kind = ControlKind::AutoRadioButton,
     .Id = kButton320x240,
     .Text = "320x240",
     .X = 58,
     .Y = 87,
     .Width = 47,
     .Height = 14,
     .Group = true,
     .TabStop = true},
    {.Kind = ControlKind::Bitmap,
     .Id = -1,
     .Text = "",
     .BitmapId = kStartBitmapId,
     .X = 7,
     .Y = 7,
     .Width = 167,
     .Height = 62},
}};

constexpr DialogTemplate kStartDialog = {
    .Caption = "ket",
    .FontName = "MS Sans Serif",
    .FontPoints = 8,
    .Width = 181,
    .Height = 108,
    .Style = kStartDialogStyle,
    .Controls = kStartDialogControls,
};

// Placeholder artwork of the right size until the real picture arrives: a grey ramp
// palette and a diagonal gradient across it.
constexpr std::array<uint32_t, 256> MakeGreyPalette() {
  std::array<uint32_t, 256> palette{};
  for (uint32_t i = 0; i < 256; ++i) palette[i] = i * 0x010101u;
  return palette;
}

constexpr std::array<uint8_t, kStartBitmapWidth * kStartBitmapHeight> MakePlaceholderPixels() {
  std::array<uint8_t, kStartBitmapWidth * kStartBitmapHeight> pixels{};
  for (int32_t y = 0; y < kStartBitmapHeight; ++y) {
    for (int32_t x = 0; x < kStartBitmapWidth; ++x) {
      pixels[static_cast<size_t>(y * kStartBitmapWidth + x)] = static_cast<uint8_t>(
          32 + (x + 2 * y) * 191 / (kStartBitmapWidth + 2 * kStartBitmapHeight));
    }
  }
  return pixels;
}

constexpr std::array<uint32_t, 256> kStartBitmapPalette = MakeGreyPalette();
constexpr std::array<uint8_t, kStartBitmapWidth* kStartBitmapHeight> kStartBitmapPixels =
    MakePlaceholderPixels();

constexpr BitmapResource kStartBitmap = {
    .Width = kStartBitmapWidth,
    .Height = kStartBitmapHeight,
    .Palette = kStartBitmapPalette,
    .Pixels = kStartBitmapPixels,
};

constexpr std::array<DialogResource, 1> kDialogResources = {{{kStartDialogId, &kStartDialog}}};
constexpr std::array<BitmapEntry, 1> kBitmapResources = {{{kStartBitmapId, &kStartBitmap}}};
constexpr ResourceTable kDisplayResources = {.Dialogs = kDialogResources,
                                             .Bitmaps = kBitmapResources};

void ShowDisplayError(const char* text) {
  OsServices& os = *Platform.Os;
  os.MessageBoxA(os.GetForegroundWindow(), text, kDisplayErrorCaption, kMessageBoxOk);
}

// Each step only when its object exists and each pointer nulled after it, so this is safe
// after a partial set-up and when it has already run.
void ReleaseDisplay(WindowHandle window) {
  if (Display.BackBuffer != nullptr) {
    Display.BackBuffer->Release();
    Display.BackBuffer = nullptr;
  }
  if (Display.FrontBuffer != nullptr) {
    Display.FrontBuffer->Release();
    Display.FrontBuffer = nullptr;
  }
  if (Display.DirectDraw != nullptr) {
    Display.DirectDraw->SetCooperativeLevel(window, kExclusiveFullScreen);
    Display.DirectDraw->RestoreDisplayMode();
    Display.DirectDraw->Release();
    Display.DirectDraw = nullptr;
  }
  if (Display.ScreenBuffer != nullptr) {
    std::free(Display.ScreenBuffer);
    Display.ScreenBuffer = nullptr;
  }
}

int32_t FailDisplay(WindowHandle window) {
  Platform.Os->OutputDebugStringA(kDisplayErrorLine);
  ReleaseDisplay(window);
  return 1;
}

bool IsChecked(WindowHandle dialog, int32_t id) {
  return Platform.Os->IsDlgButtonChecked(dialog, id) == kButtonChecked;
}

}  // namespace

const ResourceTable& DisplayResources() {
  return kDisplayResources;
}

intptr_t StartDialogProc(WindowHandle dialog, uint32_t message, uintptr_t wParam,
                         intptr_t /*lParam*/) {
  OsServices& os = *Platform.Os;
  if (message == kMsgInitDialog) {
    os.CheckDlgButton(dialog, kButton32bpp, kButtonChecked);
    os.CheckDlgButton(dialog, kButton24bpp, kButtonUnchecked);
    os.CheckDlgButton(dialog, kButton320x240, kButtonUnchecked);
  } else if (message == kMsgCommand) {
    // Every command re-reads the buttons, the cancel that Escape and the close box send
    // included; only START ends the dialog.
    if (IsChecked(dialog, kButton32bpp)) Display.ChosenDepth = 32;
    if (IsChecked(dialog, kButton24bpp)) Display.ChosenDepth = 24;
    if (IsChecked(dialog, kButton320x240)) Display.ChosenResolution = kResolution320x240;
    if ((wParam & 0xFFFF) == kButtonStart) os.EndDialog(dialog, 1);
  }
  return 0;
}

int32_t OpenDisplay(WindowHandle window, InstanceHandle instance) {
  OsServices& os = *Platform.Os;
  // The dialog's own result carries nothing: the choice is in ChosenDepth/ChosenResolution.
  os.DialogBoxParamA(instance, kStartDialogId, window, StartDialogProc, 0);

  DisplayObject* object = nullptr;
  if (Platform.Display->Create(nullptr, &object, nullptr) < 0 || object == nullptr) return 1;
  Display.DirectDraw = object;

  if (Display.DirectDraw->SetCooperativeLevel(window, kExclusiveFullScreen) < 0) {
    return FailDisplay(window);
  }

  if (Display.ChosenResolution == kResolution640x480) {
    Display.ModeWidth = 640;
    Display.ModeHeight = 480;
  } else if (Display.ChosenResolution == kResolution320x240) {
    Display.ModeWidth = 320;
    Display.ModeHeight = 240;
  } else {
    return FailDisplay(window);
  }

  const int32_t depth = Display.ChosenDepth;
  if (depth != 15 && depth != 16 && depth != 24 && depth != 32) return FailDisplay(window);
  if (SetScreenMode(Display.ModeWidth, Display.ModeHeight, depth) < 0) {
    return FailDisplay(window);
  }

  SurfaceDesc desc{};
  desc.Size = kSurfaceDescSize;
  desc.Flags = kDescCaps | kDescBackBufferCount;
  desc.BackBufferCount = 1;
  desc.Caps = kCapsPrimarySurface | kCapsFlip | kCapsComplex | kCapsVideoMemory;
  DisplaySurface* front = nullptr;
  if (Display.DirectDraw->CreateSurface(&desc, &front, nullptr) < 0 || front == nullptr) {
    ShowDisplayError("cant open surface");
    return FailDisplay(window);
  }
  Display.FrontBuffer = front;

  DisplaySurface* back = nullptr;
  if (Display.FrontBuffer->GetAttachedSurface(kCapsBackBuffer, &back) < 0 || back == nullptr) {
    ShowDisplayError("cant get surface");
    return FailDisplay(window);
  }
  Display.BackBuffer = back;

  // The format is only asked for, not examined: each depth has its one assumed layout.
  PixelFormat format{};
  format.Size = kPixelFormatSize;
  if (Display.FrontBuffer->GetPixelFormat(&format) < 0) {
    ShowDisplayError("cant get pixel format");
    return FailDisplay(window);
  }

  const size_t bytes = static_cast<size_t>(Display.ModeHeight) *
                       static_cast<size_t>(Display.ModeWidth) * sizeof(uint32_t);
  Display.ScreenBuffer = static_cast<uint32_t*>(Display.Allocate(bytes));
  if (Display.ScreenBuffer == nullptr) {
    ShowDisplayError("malloc sucks");
    return FailDisplay(window);
  }
  return 0;
}

void CloseDisplay(WindowHandle window) {
  ReleaseDisplay(window);
}

DeviceResult SetScreenMode(int32_t width, int32_t height, int32_t depth) {
  Display.ScreenDepth = depth;
  if (Display.DirectDraw == nullptr) return kDeviceFailed;
  return Display.DirectDraw->SetDisplayMode(width, height, depth);
}

int32_t GetScreenWidth() {
  return Display.ModeWidth;
}
int32_t GetScreenHeight() {
  return Display.ModeHeight;
}
uint32_t* GetScreenBuffer() {
  return Display.ScreenBuffer;
}

}  // namespace ket
