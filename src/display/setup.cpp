// The start dialog, the exclusive full-screen set-up and its release.
#include <array>
#include <span>

#include "display/display.h"
#include "embed/DialogBanner.h"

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

// The banner at the top of the dialog, compiled in from assets/dialog-banner.bmp: an 8-bit
// BMP (a 14-byte file header, a 40-byte info header, a 256-entry B,G,R,0 palette, then rows
// bottom-up, each padded to a multiple of 4 bytes). It is our own asset, but it is still
// read with every size checked, so a damaged file gives a black banner rather than a read
// past the array.
struct StartBitmapData {
  std::array<uint32_t, 256> Palette{};
  std::array<uint8_t, kStartBitmapWidth * kStartBitmapHeight> Pixels{};
  BitmapResource Resource{};
};

uint32_t ReadLittle32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

bool DecodeBanner(std::span<const uint8_t> bmp, StartBitmapData& out) {
  constexpr size_t kInfoAt = 14, kPaletteAt = 54, kPaletteEntries = 256;
  if (bmp.size() < kPaletteAt + 4 * kPaletteEntries || bmp[0] != 'B' || bmp[1] != 'M') return false;
  const uint32_t pixelsAt = ReadLittle32(bmp, 10);
  const auto width = static_cast<int32_t>(ReadLittle32(bmp, kInfoAt + 4));
  const auto height = static_cast<int32_t>(ReadLittle32(bmp, kInfoAt + 8));
  const uint32_t bitsAndPlanes = ReadLittle32(bmp, kInfoAt + 12);  // planes 1, 8 bits
  const uint32_t compression = ReadLittle32(bmp, kInfoAt + 16);
  if (width != kStartBitmapWidth || height != kStartBitmapHeight || bitsAndPlanes != 0x00080001u ||
      compression != 0) {
    return false;
  }
  const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
  if (pixelsAt > bmp.size() || bmp.size() - pixelsAt < stride * static_cast<size_t>(height)) {
    return false;
  }
  for (size_t i = 0; i < kPaletteEntries; ++i) {
    const size_t at = kPaletteAt + 4 * i;
    out.Palette[i] = static_cast<uint32_t>(bmp[at + 2]) << 16 |
                     static_cast<uint32_t>(bmp[at + 1]) << 8 | bmp[at];
  }
  for (int32_t y = 0; y < height; ++y) {
    const size_t row = pixelsAt + stride * static_cast<size_t>(height - 1 - y);
    for (int32_t x = 0; x < width; ++x) {
      out.Pixels[static_cast<size_t>(y * width + x)] = bmp[row + static_cast<size_t>(x)];
    }
  }
  return true;
}

const BitmapResource* StartBitmap() {
  static const StartBitmapData* data = [] {
    auto* d = new StartBitmapData;
    if (!DecodeBanner(DialogBanner, *d)) *d = StartBitmapData{};
    d->Resource = {.Width = kStartBitmapWidth,
                   .Height = kStartBitmapHeight,
                   .Palette = d->Palette,
                   .Pixels = d->Pixels};
    return d;
  }();
  return &data->Resource;
}

constexpr std::array<DialogResource, 1> kDialogResources = {{{kStartDialogId, &kStartDialog}}};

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
  static const std::array<BitmapEntry, 1> bitmaps = {{{kStartBitmapId, StartBitmap()}}};
  static const ResourceTable table = {.Dialogs = kDialogResources, .Bitmaps = bitmaps};
  return table;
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
