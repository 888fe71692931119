// The start dialog: its template, its banner and its dialog procedure.
#include <array>
#include <span>
#include <string>
#include <utility>

#include "display/display.h"
#include "embed/DialogBanner.h"

namespace ket {

namespace {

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
     .Text = "ket",  // what a screen reader says for the picture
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

// The banner at the top of the dialog, compiled in from assets/dialog-banner.bmp. It is our
// own asset, but it is still read with every size checked, so a damaged file gives a black
// banner rather than a read past the array.
struct StartBitmapData {
  std::array<uint32_t, 256> Palette{};
  std::array<uint8_t, kStartBitmapWidth * kStartBitmapHeight> Pixels{};
  BitmapResource Resource{};
};

const BitmapResource* StartBitmap() {
  static const StartBitmapData* data = [] {
    auto* d = new StartBitmapData;
    if (!ReadIndexedBmp(DialogBanner, kStartBitmapWidth, kStartBitmapHeight, d->Palette,
                        d->Pixels)) {
      *d = StartBitmapData{};
    }
    d->Resource = {.Width = kStartBitmapWidth,
                   .Height = kStartBitmapHeight,
                   .Palette = d->Palette,
                   .Pixels = d->Pixels};
    return d;
  }();
  return &data->Resource;
}

constexpr std::array<DialogResource, 1> kDialogResources = {{{kStartDialogId, &kStartDialog}}};

bool IsChecked(WindowHandle dialog, int32_t id) {
  return Platform.Os->IsDlgButtonChecked(dialog, id) == kButtonChecked;
}

}  // namespace

const ResourceTable& DisplayResources() {
  static const std::array<BitmapEntry, 1> bitmaps = {{{kStartBitmapId, StartBitmap()}}};
  static const ResourceTable table = {.Dialogs = kDialogResources, .Bitmaps = bitmaps};
  return table;
}

StartDialogFor::StartDialogFor(std::string caption, const BitmapResource* banner)
    : caption_(std::move(caption)) {
  const BitmapResource& shown = banner != nullptr ? *banner : *StartBitmap();
  palette_.assign(shown.Palette.begin(), shown.Palette.end());
  pixels_.assign(shown.Pixels.begin(), shown.Pixels.end());
  banner_ = {.Width = shown.Width, .Height = shown.Height, .Palette = palette_, .Pixels = pixels_};
  dialog_ = kStartDialog;
  dialog_.Caption = caption_.c_str();
  dialogs_[0] = {kStartDialogId, &dialog_};
  bitmaps_[0] = {kStartBitmapId, &banner_};
  table_ = {.Dialogs = dialogs_, .Bitmaps = bitmaps_};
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

}  // namespace ket
