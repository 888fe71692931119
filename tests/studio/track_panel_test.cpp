// The studio's track panel: each edit at the current row on the focused track, and the save.
#include "ket-studio/track_panel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>

namespace ket {
namespace {

TrackSet TwoTracks() {
  auto parsed = ParseTracks(
      "a:first 0:0 1 linear\n"
      "a:first 0:8 3 step\n"
      "b:second 2:0 5 smooth\n");
  // std::get throws if ParseTracks gave back its other alternative, so a mistake in the text above
  // fails the test instead of handing it an empty set.
  return std::get<TrackSet>(std::move(parsed));
}

TEST(TrackPanel, EditsTheFocusedTrackAtTheRow) {
  TrackPanel panel(TwoTracks(), "unused.txt");
  EXPECT_EQ(panel.Focused(), "a:first");
  // The steps share one panel and run in order: each expected text builds on the edits and the
  // focus left by the steps before, so moving or removing one changes what the later ones must
  // give.
  struct Step {
    const char* What;
    bool (*Do)(TrackPanel&);
    bool Changed;
    // Null where the edit is refused: the text must then equal the one after the previous step.
    const char* Expected;  // the file form afterwards
  };
  const Step steps[] = {
      {"add at 0:4: the value there, the shape before",
       [](TrackPanel& p) {
         // Halfway from 1 at 0:0 to 3 at 0:8 on a linear key: 1 + (3 - 1) * 4 / 8 = 2.
         return p.AddKey({0, 4});
       },
       true,
       "a:first 0:0 1 linear\na:first 0:4 2 linear\na:first 0:8 3 step\nb:second 2:0 5 smooth\n"},
      {"add again: nothing",
       [](TrackPanel& p) {
         return p.AddKey({0, 4});
       },
       false, nullptr},
      {"cycle the key before 0:6",
       [](TrackPanel& p) {
         // No key sits at 0:6, so the nearest one before it, 0:4, changes from linear to smooth.
         return p.CycleShape({0, 6});
       },
       true,
       "a:first 0:0 1 linear\na:first 0:4 2 smooth\na:first 0:8 3 step\nb:second 2:0 5 smooth\n"},
      {"move it a row on",
       [](TrackPanel& p) {
         return p.MoveKey({0, 4}, 1);
       },
       true,
       "a:first 0:0 1 linear\na:first 0:5 2 smooth\na:first 0:8 3 step\nb:second 2:0 5 smooth\n"},
      {"not onto another key",
       [](TrackPanel& p) {
         // The key meant is the one at 0:5, and the three rows count from there, not from 0:7: 5 +
         // 3 lands on the key at 0:8.
         return p.MoveKey({0, 7}, 3);
       },
       false, nullptr},
      {"not before row 0",
       [](TrackPanel& p) {
         return p.MoveKey({0, 0}, -1);
       },
       false, nullptr},
      {"a value where no key is adds one",
       [](TrackPanel& p) {
         // The new key takes its shape, step, from the key before it at 0:8.
         return p.SetValue({1, 2}, -0.5f);
       },
       true,
       "a:first 0:0 1 linear\na:first 0:5 2 smooth\na:first 0:8 3 step\na:first 1:2 -0.5 step\n"
       "b:second 2:0 5 smooth\n"},
      {"delete it",
       [](TrackPanel& p) {
         return p.DeleteKey({1, 2});
       },
       true,
       "a:first 0:0 1 linear\na:first 0:5 2 smooth\na:first 0:8 3 step\nb:second 2:0 5 smooth\n"},
      {"delete where none is",
       [](TrackPanel& p) {
         // Deleting needs a key exactly at the row; the earlier one at 0:8 is not taken in its
         // place.
         return p.DeleteKey({1, 2});
       },
       false, nullptr},
      {"the other track",
       [](TrackPanel& p) {
         // The focus stays on b:second for the next step, whose row 1:0 lies before that track's
         // first key at 2:0.
         p.Focus(1);
         return p.SetValue({2, 0}, 7.0f);
       },
       true,
       "a:first 0:0 1 linear\na:first 0:5 2 smooth\na:first 0:8 3 step\nb:second 2:0 7 smooth\n"},
      {"no key before to cycle",
       [](TrackPanel& p) {
         return p.CycleShape({1, 0});
       },
       false, nullptr},
  };
  std::string last = FormatTracks(panel.Tracks());
  for (const Step& step : steps) {
    SCOPED_TRACE(step.What);
    EXPECT_EQ(step.Do(panel), step.Changed);
    const std::string now = FormatTracks(panel.Tracks());
    EXPECT_EQ(now, step.Expected ? step.Expected : last);
    last = now;
  }
  panel.Focus(-3);  // three back from b round the two tracks: a, b, a
  EXPECT_EQ(panel.Focused(), "a:first");
  // Focus moves relative to the current track: five on from a, round two tracks, ends on b.
  panel.Focus(5);
  EXPECT_EQ(panel.Focused(), "b:second");
}

TEST(TrackPanel, SavesTheFileForm) {
  const std::filesystem::path file =
      std::filesystem::path(KET_BINARY_DIR) / "test-scratch" / "panel-tracks.txt";
  std::filesystem::create_directories(file.parent_path());
  TrackPanel panel(TwoTracks(), file.string());
  EXPECT_FALSE(panel.Unsaved());
  ASSERT_TRUE(panel.AddKey({0, 2}));
  EXPECT_TRUE(panel.Unsaved());
  // Save returns an error text on failure, so an empty result is success.
  ASSERT_FALSE(panel.Save());
  EXPECT_FALSE(panel.Unsaved());
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  EXPECT_EQ(text.str(), FormatTracks(panel.Tracks()));
  // A folder that cannot be made, under the file just written.
  TrackPanel nowhere(TwoTracks(), (file / "under" / "t.txt").string());
  const std::optional<std::string> error = nowhere.Save();
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("panel-tracks.txt/under"), std::string::npos) << *error;
  // Removed only now, because the failing save above needs a plain file where its folder would go.
  std::filesystem::remove(file);
  EXPECT_FALSE(TrackPanel(TrackSet{}, "x").Focused());
}

}  // namespace
}  // namespace ket
