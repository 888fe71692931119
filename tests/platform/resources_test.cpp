#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/resources.h"

namespace ket {
namespace {

// Radios 1 and 2 open the template without a group flag; 3 and 4 form a second group; 5 is
// alone in a third; 9 is a push button inside the second group.
constexpr std::array<DialogControl, 6> kControls = {{
    {.Kind = ControlKind::AutoRadioButton, .Id = 1},
    {.Kind = ControlKind::AutoRadioButton, .Id = 2},
    {.Kind = ControlKind::AutoRadioButton, .Id = 3, .Group = true},
    {.Kind = ControlKind::PushButton, .Id = 9},
    {.Kind = ControlKind::AutoRadioButton, .Id = 4},
    {.Kind = ControlKind::AutoRadioButton, .Id = 5, .Group = true},
}};
constexpr DialogTemplate kDialog = {.Caption = "t", .Controls = kControls};

TEST(DialogButtonsTest, ClicksFollowTheGroups) {
  struct Case {
    const char* name;
    std::vector<int32_t> clicks;
    std::array<uint32_t, 5> checked;  // radios 1 to 5
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {0, 0, 0, 0, 0}},
      {"first group without flag", {1, 2}, {0, 1, 0, 0, 0}},
      {"groups are separate", {2, 3}, {0, 1, 1, 0, 0}},
      {"second group", {3, 4}, {0, 0, 0, 1, 0}},
      {"a push button changes nothing", {4, 9}, {0, 0, 0, 1, 0}},
      {"a lone radio stays checked", {5, 5, 1}, {1, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogButtons buttons(kDialog);
    for (int32_t id : c.clicks) buttons.Click(id);
    for (int32_t id = 1; id <= 5; ++id) {
      EXPECT_EQ(buttons.IsChecked(id), c.checked[static_cast<size_t>(id - 1)]) << "radio " << id;
    }
  }
}

TEST(DialogButtonsTest, CheckAndDefaultButton) {
  DialogButtons buttons(kDialog);
  EXPECT_TRUE(buttons.Check(4, kButtonChecked));
  EXPECT_TRUE(buttons.Check(3, kButtonChecked));  // setting a state ignores the group
  EXPECT_EQ(buttons.IsChecked(4), kButtonChecked);
  EXPECT_FALSE(buttons.Check(42, kButtonChecked));
  EXPECT_EQ(buttons.IsChecked(42), kButtonUnchecked);
  EXPECT_EQ(buttons.DefaultButton(), kCommandOk);

  constexpr std::array<DialogControl, 2> kWithDefault = {{
      {.Kind = ControlKind::PushButton, .Id = 7},
      {.Kind = ControlKind::DefaultPushButton, .Id = 8},
  }};
  EXPECT_EQ(DialogButtons(DialogTemplate{.Controls = kWithDefault}).DefaultButton(), 8);
}

// The keyboard in a dialog laid out as the start dialog is: the default push button, a
// group of two radios, a radio alone in its group, and a bitmap that never takes the focus.
TEST(DialogButtonsTest, TheKeyboardMovesTheFocusAndPresses) {
  constexpr std::array<DialogControl, 5> kStartLike = {{
      {.Kind = ControlKind::DefaultPushButton, .Id = 1, .TabStop = true},
      {.Kind = ControlKind::AutoRadioButton, .Id = 32, .Group = true, .TabStop = true},
      {.Kind = ControlKind::AutoRadioButton, .Id = 24, .TabStop = true},
      {.Kind = ControlKind::AutoRadioButton, .Id = 320, .Group = true, .TabStop = true},
      {.Kind = ControlKind::Bitmap, .Id = -1, .TabStop = true},
  }};
  struct Case {
    const char* keys;  // T Tab, S Shift+Tab, D/U down/up arrow, P Space, C a click on 24
    int32_t focus;     // the id with the focus afterwards
    std::vector<int32_t> pressed;
    std::array<uint32_t, 3> checked;  // 32, 24, 320
  };
  const std::vector<Case> cases = {
      {"", 1, {}, {0, 0, 0}},
      {"T", 32, {}, {0, 0, 0}},
      {"TT", 24, {}, {0, 0, 0}},
      {"TTTT", 1, {}, {0, 0, 0}},  // the bitmap is skipped, and Tab wraps
      {"S", 320, {}, {0, 0, 0}},
      {"SS", 24, {}, {0, 0, 0}},
      {"TP", 32, {32}, {1, 0, 0}},
      {"TTP", 24, {24}, {0, 1, 0}},
      {"TTTPP", 320, {320, 320}, {0, 0, 1}},  // a lone radio stays checked
      {"P", 1, {1}, {0, 0, 0}},
      {"TD", 24, {24}, {0, 1, 0}},  // an arrow moves within the group and checks
      {"TDD", 32, {24, 32}, {1, 0, 0}},
      {"TU", 24, {24}, {0, 1, 0}},
      {"TTTD", 320, {}, {0, 0, 0}},  // nowhere to go in a group of one
      {"D", 1, {}, {0, 0, 0}},
      {"CT", 320, {}, {0, 0, 0}},  // a click moves the focus too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const DialogTemplate dialog{.Controls = kStartLike};  // the buttons keep a reference
    DialogButtons buttons(dialog);
    std::vector<int32_t> pressed;
    for (const char* key = c.keys; *key != '\0'; ++key) {
      int32_t id = -1;
      if (*key == 'T' || *key == 'S') buttons.FocusNext(*key == 'S');
      if (*key == 'D' || *key == 'U') id = buttons.FocusInGroup(*key == 'U');
      if (*key == 'P') id = buttons.PressFocused();
      if (*key == 'C') buttons.FocusOn(24);
      if (id >= 0) pressed.push_back(id);
    }
    ASSERT_GE(buttons.Focus(), 0);
    EXPECT_EQ(kStartLike[static_cast<size_t>(buttons.Focus())].Id, c.focus);
    EXPECT_EQ(pressed, c.pressed);
    EXPECT_EQ(buttons.IsChecked(32), c.checked[0]);
    EXPECT_EQ(buttons.IsChecked(24), c.checked[1]);
    EXPECT_EQ(buttons.IsChecked(320), c.checked[2]);
  }
  // Without a default button the focus starts on the first tab stop; with no control that
  // can take it, nowhere.
  EXPECT_EQ(DialogButtons(kDialog).Focus(), -1);
  constexpr std::array<DialogControl, 2> kPlain = {{
      {.Kind = ControlKind::Bitmap, .Id = -1, .TabStop = true},
      {.Kind = ControlKind::PushButton, .Id = 7, .TabStop = true},
  }};
  EXPECT_EQ(DialogButtons(DialogTemplate{.Controls = kPlain}).Focus(), 1);
}

TEST(ResourceTableTest, FindsByIdOrGivesNull) {
  const std::array<DialogResource, 1> dialogs = {{{102, &kDialog}}};
  const BitmapResource bitmap{.Width = 2, .Height = 1};
  const std::array<BitmapEntry, 1> bitmaps = {{{104, &bitmap}}};
  const ResourceTable table{.Dialogs = dialogs, .Bitmaps = bitmaps};
  EXPECT_EQ(table.FindDialog(102), &kDialog);
  EXPECT_EQ(table.FindDialog(104), nullptr);
  EXPECT_EQ(table.FindBitmap(104), &bitmap);
  EXPECT_EQ(table.FindBitmap(102), nullptr);
}

// A 3 x 2 8-bit BMP: rows bottom-up, each padded to 4 bytes; palette entry i is B = i,
// G = 2i, R = 3i (mod 256).
std::vector<uint8_t> TinyBmp() {
  std::vector<uint8_t> bmp(54 + 1024 + 8, 0);
  auto put32 = [&bmp](size_t at, uint32_t v) {
    for (size_t k = 0; k < 4; ++k) bmp[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(10, 54 + 1024);
  put32(14, 40);
  put32(18, 3);
  put32(22, 2);
  put32(26, 0x00080001u);
  for (uint32_t i = 0; i < 256; ++i) {
    bmp[54 + 4 * i] = static_cast<uint8_t>(i);
    bmp[55 + 4 * i] = static_cast<uint8_t>(2 * i);
    bmp[56 + 4 * i] = static_cast<uint8_t>(3 * i);
  }
  const std::array<uint8_t, 8> rows = {4, 5, 6, 0, 1, 2, 3, 0};  // bottom row first
  std::copy(rows.begin(), rows.end(), bmp.begin() + 54 + 1024);
  return bmp;
}

TEST(IndexedBmp, ReadsPaletteAndRowsTopFirstAndRefusesAnythingElseUntouched) {
  std::array<uint32_t, 256> palette{};
  std::array<uint8_t, 6> pixels{};
  ASSERT_TRUE(ReadIndexedBmp(TinyBmp(), 3, 2, palette, pixels));
  EXPECT_EQ(pixels, (std::array<uint8_t, 6>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(palette[1], 0x030201u);
  EXPECT_EQ(palette[200], 0x5890C8u);

  struct Case {
    const char* name;
    size_t at;  // byte changed, or the new size when value is negative
    int value;
  };
  const Case cases[] = {
      {"not BM", 0, 'X'},
      {"width", 18, 4},
      {"four bits", 28, 4},
      {"compressed", 30, 1},
      {"pixels past the end", 11, 0x10},
      {"cut in the pixels", 1085, -1},
      {"cut in the palette", 500, -1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bmp = TinyBmp();
    if (c.value < 0) {
      bmp.resize(c.at);
    } else {
      bmp[c.at] = static_cast<uint8_t>(c.value);
    }
    std::array<uint32_t, 256> p{};
    std::array<uint8_t, 6> x{};
    EXPECT_FALSE(ReadIndexedBmp(bmp, 3, 2, p, x)) << c.name;
    EXPECT_EQ(x, (std::array<uint8_t, 6>{})) << c.name;
    EXPECT_EQ(p[1], 0u) << c.name;
  }
  EXPECT_FALSE(ReadIndexedBmp(TinyBmp(), 3, 3, palette, pixels));  // the caller's size differs
}

// Reads the extended in-memory template back field by field, as the dialog manager walks it.
class TemplateReader {
 public:
  explicit TemplateReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint32_t Word() {
    if (at_ + 2 > bytes_.size()) throw std::out_of_range("template ends early");
    const uint32_t value = bytes_[at_] | static_cast<uint32_t>(bytes_[at_ + 1]) << 8;
    at_ += 2;
    return value;
  }
  uint32_t Dword() {
    const uint32_t low = Word();
    return low | Word() << 16;
  }
  uint32_t Byte() {
    if (at_ >= bytes_.size()) throw std::out_of_range("template ends early");
    return bytes_[at_++];
  }
  std::string Text() {
    std::string text;
    for (uint32_t c = Word(); c != 0; c = Word()) text += static_cast<char>(c);
    return text;
  }
  void AlignDword() { at_ = (at_ + 3) & ~size_t{3}; }
  size_t At() const { return at_; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};

TEST(DialogTemplateBytesTest, HeaderFontAndItemsAsTheDialogManagerReadsThem) {
  // Kind, id, text, bitmap, x, y, width, height, group, tab stop.
  constexpr std::array<DialogControl, 3> controls = {{
      {ControlKind::DefaultPushButton, 1004, "GO", 0, 100, 80, 40, 14, false, true},
      {ControlKind::AutoRadioButton, 1000, "one", 0, 5, 60, 30, 12, true, true},
      {ControlKind::Bitmap, -1, "pic", 104, 5, 5, 150, 50, false, false},
  }};
  struct Item {
    uint32_t style;
    int32_t x, y, width, height;
    uint32_t id, atom;
    std::string text;
  };
  const std::vector<Item> items = {
      {0x50010001, 100, 80, 40, 14, 1004, 0x80, "GO"},       // child, visible, tab stop
      {0x50030009, 5, 60, 30, 12, 1000, 0x80, "one"},        // and a group
      {0x5000020E, 5, 5, 150, 50, 0xFFFFFFFF, 0x82, "pic"},  // centred bitmap, no id
  };
  struct Case {
    const char* name;
    uint32_t style;
    const char* fontName;
    std::string face;  // empty: no font fields
  };
  const std::vector<Case> cases = {
      {"the template's font", 0x80C800C0, nullptr, "MS Sans Serif"},
      {"another face", 0x80C800C0, "MS Shell Dlg", "MS Shell Dlg"},
      {"no font without DS_SETFONT", 0x80C80080, "MS Shell Dlg", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DialogTemplate dialog = {.Caption = "ket",
                                   .FontName = "MS Sans Serif",
                                   .FontPoints = 8,
                                   .Width = 181,
                                   .Height = 108,
                                   .Style = c.style,
                                   .Controls = controls};
    const std::vector<uint8_t> bytes = DialogTemplateBytes(dialog, c.fontName);
    TemplateReader in(bytes);
    EXPECT_EQ(in.Word(), 1u);
    EXPECT_EQ(in.Word(), 0xFFFFu);
    EXPECT_EQ(in.Dword(), 0u);
    EXPECT_EQ(in.Dword(), 0u);
    EXPECT_EQ(in.Dword(), c.style);
    EXPECT_EQ(in.Word(), 3u);
    EXPECT_EQ(in.Word(), 0u);
    EXPECT_EQ(in.Word(), 0u);
    EXPECT_EQ(in.Word(), 181u);
    EXPECT_EQ(in.Word(), 108u);
    EXPECT_EQ(in.Word(), 0u);  // menu
    EXPECT_EQ(in.Word(), 0u);  // class
    EXPECT_EQ(in.Text(), "ket");
    if (!c.face.empty()) {
      EXPECT_EQ(in.Word(), 8u);
      EXPECT_EQ(in.Word(), 400u);
      EXPECT_EQ(in.Byte(), 0u);
      EXPECT_EQ(in.Byte(), 1u);
      EXPECT_EQ(in.Text(), c.face);
    }
    for (const Item& item : items) {
      SCOPED_TRACE(item.text);
      in.AlignDword();
      EXPECT_EQ(in.At() % 4, 0u);
      EXPECT_EQ(in.Dword(), 0u);
      EXPECT_EQ(in.Dword(), 0u);
      EXPECT_EQ(in.Dword(), item.style);
      EXPECT_EQ(static_cast<int32_t>(in.Word()), item.x);
      EXPECT_EQ(static_cast<int32_t>(in.Word()), item.y);
      EXPECT_EQ(static_cast<int32_t>(in.Word()), item.width);
      EXPECT_EQ(static_cast<int32_t>(in.Word()), item.height);
      EXPECT_EQ(in.Dword(), item.id);
      EXPECT_EQ(in.Word(), 0xFFFFu);
      EXPECT_EQ(in.Word(), item.atom);
      EXPECT_EQ(in.Text(), item.text);
      EXPECT_EQ(in.Word(), 0u);
    }
    EXPECT_EQ(in.At(), bytes.size());
  }
}

}  // namespace
}  // namespace ket
