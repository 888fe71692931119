/*
 * Turns resource data into what a platform can show, and keeps the button state of a dialog. A
 * dialog template is written out as the bytes of the extended in-memory form; an 8-bit BMP is
 * decoded to palette indexes, which BitmapColours then maps to colours. DialogButtons holds a
 * check state and a group number for each control, both indexed like the template's Controls, plus
 * the focused index, which is negative when nothing has focus. Keyboard moves and presses that
 * select a radio button go through Click, which keeps one button checked per group.
 */
#include "platform/resources.h"

#include <algorithm>

#include "platform/os.h"

namespace ket {

namespace {

// Least significant byte first: 36 00 00 00 in hex reads as 54. There is no bounds check, so the
// caller makes sure that four bytes exist at `at`.
uint32_t ReadLittle32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// The in-memory template's little-endian fields, appended in order.
class TemplateWriter {
 public:
  // Only the low 16 bits are kept, so a negative coordinate cast to unsigned still comes out as
  // its 16-bit two's complement: -1 is written as FF FF.
  void Word(uint32_t value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
  }
  void Dword(uint32_t value) {
    Word(value & 0xFFFF);
    Word(value >> 16);
  }
  void Byte(uint8_t value) { bytes_.push_back(value); }
  // A zero-terminated UTF-16 text; the template's texts are single bytes (Latin-1).
  void Text(const char* text) {
    // A null text is written as an empty one. The unsigned cast below keeps bytes past 0x7F from
    // being sign-extended: 0xE9 must become 0x00E9, not 0xFFE9.
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
      Word(static_cast<unsigned char>(*c));
    }
    Word(0);
  }
  // Each item starts on a 4-byte boundary of the template.
  void AlignDword() {
    while (bytes_.size() % 4 != 0) Byte(0);
  }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

constexpr uint32_t kStyleChild = 0x40000000, kStyleVisible = 0x10000000;
constexpr uint32_t kStyleGroup = 0x00020000, kStyleTabStop = 0x00010000;
constexpr uint32_t kDialogSetFont = 0x40;
constexpr uint32_t kButtonClass = 0x0080, kStaticClass = 0x0082;  // the predefined atoms
constexpr uint32_t kPushButton = 0x0, kDefPushButton = 0x1, kAutoRadioButton = 0x9;
constexpr uint32_t kStaticBitmap = 0x0E, kStaticCentreImage = 0x0200;
constexpr uint32_t kFontNormalWeight = 400, kDefaultCharset = 1;

uint32_t ControlStyle(const DialogControl& control) {
  uint32_t style = kStyleChild | kStyleVisible;
  if (control.Group) style |= kStyleGroup;
  if (control.TabStop) style |= kStyleTabStop;
  switch (control.Kind) {
    case ControlKind::PushButton:
      return style | kPushButton;
    case ControlKind::DefaultPushButton:
      return style | kDefPushButton;
    case ControlKind::AutoRadioButton:
      return style | kAutoRadioButton;
    case ControlKind::Bitmap:
      return style | kStaticBitmap | kStaticCentreImage;
  }
  return style;
}

}  // namespace

// The fields have no tags and are found by position alone, so their order and widths must stay
// exactly as written here.
std::vector<uint8_t> DialogTemplateBytes(const DialogTemplate& dialog, const char* fontName) {
  TemplateWriter out;
  out.Word(1);       // version of the extended form
  out.Word(0xFFFF);  // its signature
  out.Dword(0);      // help context
  out.Dword(0);      // extended style
  out.Dword(dialog.Style);
  out.Word(static_cast<uint32_t>(dialog.Controls.size()));
  out.Word(0);  // x and y: the dialog places itself
  out.Word(0);
  out.Word(static_cast<uint32_t>(dialog.Width));
  out.Word(static_cast<uint32_t>(dialog.Height));
  out.Word(0);  // no menu
  out.Word(0);  // the dialog manager's own window class
  out.Text(dialog.Caption);
  // The font fields belong to the template only when the style has this bit; written without it,
  // they would be taken for the start of the first control.
  if ((dialog.Style & kDialogSetFont) != 0) {
    out.Word(static_cast<uint32_t>(dialog.FontPoints));
    out.Word(kFontNormalWeight);
    out.Byte(0);  // not italic
    out.Byte(kDefaultCharset);
    out.Text(fontName != nullptr ? fontName : dialog.FontName);
  }
  for (const DialogControl& control : dialog.Controls) {
    out.AlignDword();
    out.Dword(0);  // help context
    out.Dword(0);  // extended style
    out.Dword(ControlStyle(control));
    out.Word(static_cast<uint32_t>(control.X));
    out.Word(static_cast<uint32_t>(control.Y));
    out.Word(static_cast<uint32_t>(control.Width));
    out.Word(static_cast<uint32_t>(control.Height));
    out.Dword(static_cast<uint32_t>(control.Id));
    // 0xFFFF in place of a class name says that the next word is an atom.
    out.Word(0xFFFF);  // a predefined class, by atom
    out.Word(control.Kind == ControlKind::Bitmap ? kStaticClass : kButtonClass);
    out.Text(control.Text);
    out.Word(0);  // no creation data
  }
  return out.Take();
}

// Every check comes before the first write, so a false result leaves palette and pixels as they
// were.
bool ReadIndexedBmp(std::span<const uint8_t> bmp, int32_t width, int32_t height,
                    std::span<uint32_t, 256> palette, std::span<uint8_t> pixels) {
  constexpr size_t kInfoAt = 14, kPaletteAt = 54, kPaletteEntries = 256;
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return false;
  }
  // At least 54 + 4 * 256 = 1078 bytes, which covers every header and palette read below.
  if (bmp.size() < kPaletteAt + 4 * kPaletteEntries || bmp[0] != 'B' || bmp[1] != 'M') return false;
  const uint32_t pixelsAt = ReadLittle32(bmp, 10);
  const auto fileWidth = static_cast<int32_t>(ReadLittle32(bmp, kInfoAt + 4));
  const auto fileHeight = static_cast<int32_t>(ReadLittle32(bmp, kInfoAt + 8));
  // Two 16-bit fields read as one number: planes in the low half and bits per pixel in the high
  // half, hence 0x00080001.
  const uint32_t bitsAndPlanes = ReadLittle32(bmp, kInfoAt + 12);  // planes 1, 8 bits
  const uint32_t compression = ReadLittle32(bmp, kInfoAt + 16);
  // A file with a negative height, which stores its rows top-down, fails here because `height` is
  // positive.
  if (fileWidth != width || fileHeight != height || bitsAndPlanes != 0x00080001u ||
      compression != 0) {
    return false;
  }
  // File rows are padded to a multiple of 4 bytes: width 5 takes 8, width 8 stays 8.
  const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
  // Testing the offset first keeps the unsigned subtraction from wrapping.
  if (pixelsAt > bmp.size() || bmp.size() - pixelsAt < stride * static_cast<size_t>(height)) {
    return false;
  }
  for (size_t i = 0; i < kPaletteEntries; ++i) {
    const size_t at = kPaletteAt + 4 * i;
    // Entries are stored blue, green, red and a spare byte; 10 20 30 00 in hex becomes 0x00302010.
    palette[i] = static_cast<uint32_t>(bmp[at + 2]) << 16 |
                 static_cast<uint32_t>(bmp[at + 1]) << 8 | bmp[at];
  }
  for (int32_t y = 0; y < height; ++y) {
    // The file holds its bottom row first: with height 3, output row 0 comes from file row 2.
    const size_t row = pixelsAt + stride * static_cast<size_t>(height - 1 - y);
    for (int32_t x = 0; x < width; ++x) {
      pixels[static_cast<size_t>(y * width + x)] = bmp[row + static_cast<size_t>(x)];
    }
  }
  return true;
}

std::vector<uint32_t> BitmapColours(const BitmapResource& bitmap) {
  const size_t pixelCount = static_cast<size_t>(bitmap.Width) * static_cast<size_t>(bitmap.Height);
  std::vector<uint32_t> colours;
  if (bitmap.Width <= 0 || bitmap.Height <= 0 || bitmap.Pixels.size() < pixelCount) return colours;
  colours.resize(pixelCount);
  for (size_t i = 0; i < pixelCount; ++i) {
    const uint8_t index = bitmap.Pixels[i];
    // An index past the palette's end becomes 0 rather than reading outside it.
    colours[i] = index < bitmap.Palette.size() ? bitmap.Palette[index] : 0u;
  }
  return colours;
}

// Plain find_if rather than the ranges form: the browser's C++ library predates it.
const DialogTemplate* ResourceTable::FindDialog(int32_t id) const {
  const auto it =
      std::find_if(Dialogs.begin(), Dialogs.end(), [id](const auto& d) { return d.Id == id; });
  return it == Dialogs.end() ? nullptr : it->Template;
}

const BitmapResource* ResourceTable::FindBitmap(int32_t id) const {
  const auto it =
      std::find_if(Bitmaps.begin(), Bitmaps.end(), [id](const auto& b) { return b.Id == id; });
  return it == Bitmaps.end() ? nullptr : it->Bitmap;
}

DialogButtons::DialogButtons(const DialogTemplate& dialog)
    : dialog_(dialog), states_(dialog.Controls.size(), kButtonUnchecked) {
  // Group flags yes, no, yes, no give the group numbers 0, 0, 1, 1.
  int32_t group = 0;
  for (size_t i = 0; i < dialog.Controls.size(); ++i) {
    // The first control opens the first group even without the flag.
    if (i > 0 && dialog.Controls[i].Group) ++group;
    groups_.push_back(group);
  }
  // Focus starts on the first tab stop that can take it, unless a default push button that is also
  // a tab stop follows; that one wins and ends the search.
  for (size_t i = 0; i < dialog.Controls.size(); ++i) {
    const bool isDefault = dialog.Controls[i].Kind == ControlKind::DefaultPushButton;
    if (dialog.Controls[i].TabStop && Focusable(i) && (focus_ < 0 || isDefault)) {
      focus_ = static_cast<int32_t>(i);
      if (isDefault) break;
    }
  }
}

bool DialogButtons::Focusable(size_t index) const {
  return dialog_.Controls[index].Kind != ControlKind::Bitmap;
}

void DialogButtons::FocusNext(bool backwards) {
  const auto count = static_cast<int32_t>(dialog_.Controls.size());
  if (focus_ < 0) return;
  for (int32_t step = 1; step <= count; ++step) {
    // The remainder of a negative number is negative in C++, so count is added before the second
    // one: from index 0 of 5, one step back gives -1, then 4. The last step comes back to the
    // focused control itself.
    const int32_t i = ((focus_ + (backwards ? -step : step)) % count + count) % count;
    if (dialog_.Controls[static_cast<size_t>(i)].TabStop && Focusable(static_cast<size_t>(i))) {
      focus_ = i;
      return;
    }
  }
}

// Moves the focus to the nearest control of the same group, wrapping round and ignoring TabStop.
// Gives the id of the radio button it selected, or -1 when nothing was selected, even if the focus
// moved to a push button.
int32_t DialogButtons::FocusInGroup(bool backwards) {
  const auto count = static_cast<int32_t>(dialog_.Controls.size());
  if (focus_ < 0) return -1;
  const int32_t group = groups_[static_cast<size_t>(focus_)];
  for (int32_t step = 1; step < count; ++step) {
    const auto i =
        static_cast<size_t>(((focus_ + (backwards ? -step : step)) % count + count) % count);
    if (groups_[i] != group || !Focusable(i)) continue;
    focus_ = static_cast<int32_t>(i);
    if (dialog_.Controls[i].Kind != ControlKind::AutoRadioButton) return -1;
    Click(dialog_.Controls[i].Id);
    return dialog_.Controls[i].Id;
  }
  return -1;
}

void DialogButtons::FocusOn(int32_t id) {
  for (size_t i = 0; i < dialog_.Controls.size(); ++i) {
    // The search runs on, so with duplicate ids the last match gets the focus; an unknown id
    // leaves it alone.
    if (dialog_.Controls[i].Id == id && Focusable(i)) focus_ = static_cast<int32_t>(i);
  }
}

int32_t DialogButtons::PressFocused() {
  if (focus_ < 0) return -1;
  const int32_t id = dialog_.Controls[static_cast<size_t>(focus_)].Id;
  // Changes state only for a radio button; for a push button the returned id is the whole effect.
  Click(id);
  return id;
}

// Sets every control with this id and leaves the rest of its group alone, unlike Click, so a
// caller that moves a radio selection this way must also clear the old button.
bool DialogButtons::Check(int32_t id, uint32_t state) {
  bool found = false;
  for (size_t i = 0; i < dialog_.Controls.size(); ++i) {
    if (dialog_.Controls[i].Id == id) {
      states_[i] = state;
      found = true;
    }
  }
  return found;
}

uint32_t DialogButtons::IsChecked(int32_t id) const {
  for (size_t i = 0; i < dialog_.Controls.size(); ++i) {
    if (dialog_.Controls[i].Id == id) return states_[i];
  }
  return kButtonUnchecked;
}

void DialogButtons::Click(int32_t id) {
  for (size_t i = 0; i < dialog_.Controls.size(); ++i) {
    const DialogControl& clicked = dialog_.Controls[i];
    if (clicked.Id != id || clicked.Kind != ControlKind::AutoRadioButton) continue;
    // The whole group is cleared first, the clicked button included, so its own check must come
    // after this loop.
    for (size_t j = 0; j < dialog_.Controls.size(); ++j) {
      if (groups_[j] == groups_[i] && dialog_.Controls[j].Kind == ControlKind::AutoRadioButton) {
        states_[j] = kButtonUnchecked;
      }
    }
    states_[i] = kButtonChecked;
    return;
  }
}

int32_t DialogButtons::DefaultButton() const {
  for (const DialogControl& control : dialog_.Controls) {
    if (control.Kind == ControlKind::DefaultPushButton) return control.Id;
  }
  // Without a default push button, the answer is the standard OK command.
  return kCommandOk;
}

}  // namespace ket
