// platform/resources.h — dialog templates and bitmaps a program carries with it, and the
// button rules every dialog implementation shares.
//
// Contract:
//  * A DialogTemplate lists its controls in tab order, with positions and sizes in dialog
//    units (a quarter of the dialog font's average character width horizontally, an eighth
//    of its height vertically). A control flagged Group starts a new group, which runs up to
//    the next control flagged Group; the first control starts the first group.
//  * A BitmapResource is Width x Height palette indices, top row first, with its palette of
//    0x00RRGGBB colours.
//  * ReadIndexedBmp(bmp, width, height, palette, pixels) reads a bitmap resource's data from
//    an 8-bit uncompressed BMP file of exactly width x height (a 14-byte file header, a
//    40-byte info header, a 256-entry B,G,R,0 palette, then rows bottom-up, each padded to
//    a multiple of 4 bytes): the palette as 0x00RRGGBB, the indices top row first. Every
//    size is checked before anything is written; any other file gives false and writes
//    nothing.
//  * ResourceTable finds either kind by id (null when absent). The program hands its table
//    to the adapter that runs its dialogs (OsAdapter::SetResources).
//  * DialogButtons keeps the check states of one running dialog: a click on an automatic
//    radio button checks it and unchecks the other automatic radio buttons of its group;
//    DefaultButton is the id that Enter presses.
//  * It also keeps the keyboard focus, moved as a dialog manager moves it. The focus starts
//    on the default push button (else the first tab stop). FocusNext steps through the
//    controls flagged TabStop in tab order, wrapping (Tab; backwards for Shift+Tab);
//    FocusInGroup steps through the buttons of the focused control's group, wrapping, and
//    clicks an automatic radio button it lands on (the arrow keys); FocusOn moves it to a
//    control the pointer clicked. PressFocused is Space: it clicks the focused button.
//    Those that click return the id the dialog procedure is told of, -1 when nothing was
//    pressed. Bitmaps never take the focus.
//  * DialogTemplateBytes(dialog, fontName) is the template in the extended in-memory form a
//    Windows dialog manager reads (a DLGTEMPLATEEX header, then one item per control, each
//    on a 4-byte boundary, texts as UTF-16), with the template's style, size, caption and
//    point size and the face fontName (the template's own when null). Push buttons, the
//    default one and automatic radio buttons are "Button" items with BS_PUSHBUTTON,
//    BS_DEFPUSHBUTTON and BS_AUTORADIOBUTTON; a bitmap is a "Static" item with SS_BITMAP
//    and SS_CENTERIMAGE whose text is its text equivalent (the picture itself is set once
//    the control exists). Every item is a visible child, with WS_GROUP and WS_TABSTOP as
//    flagged. Texts are read as Latin-1.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ket {

enum class ControlKind { PushButton, DefaultPushButton, AutoRadioButton, Bitmap };

struct DialogControl {
  ControlKind Kind = ControlKind::PushButton;
  int32_t Id = -1;
  const char* Text = "";
  int32_t BitmapId = 0;  // for ControlKind::Bitmap, whose Text is the picture's text equivalent
  int32_t X = 0;         // dialog units
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool Group = false;
  bool TabStop = false;
};

struct DialogTemplate {
  const char* Caption = "";
  const char* FontName = "";
  int32_t FontPoints = 0;
  int32_t Width = 0;  // dialog units
  int32_t Height = 0;
  uint32_t Style = 0;
  std::span<const DialogControl> Controls{};
};

struct BitmapResource {
  int32_t Width = 0;
  int32_t Height = 0;
  std::span<const uint32_t> Palette{};  // 0x00RRGGBB
  std::span<const uint8_t> Pixels{};    // Width * Height indices, top row first
};

bool ReadIndexedBmp(std::span<const uint8_t> bmp, int32_t width, int32_t height,
                    std::span<uint32_t, 256> palette, std::span<uint8_t> pixels);

std::vector<uint8_t> DialogTemplateBytes(const DialogTemplate& dialog, const char* fontName);

// The bitmap's pixels as 0x00RRGGBB words, top row first (an index past the palette is
// black); empty when the bitmap holds fewer pixels than its size says.
std::vector<uint32_t> BitmapColours(const BitmapResource& bitmap);

struct DialogResource {
  int32_t Id = 0;
  const DialogTemplate* Template = nullptr;
};

struct BitmapEntry {
  int32_t Id = 0;
  const BitmapResource* Bitmap = nullptr;
};

struct ResourceTable {
  std::span<const DialogResource> Dialogs{};
  std::span<const BitmapEntry> Bitmaps{};

  const DialogTemplate* FindDialog(int32_t id) const;
  const BitmapResource* FindBitmap(int32_t id) const;
};

class DialogButtons {
 public:
  explicit DialogButtons(const DialogTemplate& dialog);

  // False when the template has no button with that id.
  bool Check(int32_t id, uint32_t state);
  uint32_t IsChecked(int32_t id) const;
  void Click(int32_t id);
  int32_t DefaultButton() const;
  // The group of the template's control at index: a control with the Group flag opens the
  // next one, and the arrow keys move only within a group.
  int32_t GroupOf(size_t index) const { return groups_[index]; }

  // The index in the template of the control with the focus, -1 when none can take it.
  int32_t Focus() const { return focus_; }
  void FocusNext(bool backwards);
  int32_t FocusInGroup(bool backwards);
  void FocusOn(int32_t id);
  int32_t PressFocused();

 private:
  bool Focusable(size_t index) const;

  const DialogTemplate& dialog_;
  std::vector<uint32_t> states_;  // one per control, in template order
  std::vector<int32_t> groups_;   // group number of each control
  int32_t focus_ = -1;
};

}  // namespace ket
