#include <gtest/gtest.h>

#include <array>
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

}  // namespace
}  // namespace ket
