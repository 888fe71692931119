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
//  * ResourceTable finds either kind by id (null when absent). Platform.Resources points at
//    the program's table.
//  * DialogButtons keeps the check states of one running dialog: a click on an automatic
//    radio button checks it and unchecks the other automatic radio buttons of its group;
//    DefaultButton is the id that Enter presses.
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
  int32_t BitmapId = 0;  // for ControlKind::Bitmap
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

 private:
  const DialogTemplate& dialog_;
  std::vector<uint32_t> states_;  // one per control, in template order
  std::vector<int32_t> groups_;   // group number of each control
};

}  // namespace ket
