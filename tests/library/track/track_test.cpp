/*
 * Pins down how a keyframed value is stored, interpolated and saved as text. The Track tests build
 * tracks through Set and read them back through ValueAt, Keys and KeyAtOrBefore, covering
 * interpolation, order lengths and replacement. The TrackFile tests go through ParseTracks, which
 * yields either a TrackSet or a TrackParseError, and through FormatTracks, whose output must parse
 * back to an equal set. Each test builds its own data, so they can run in any order.
 */
#include "library/track/track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>

namespace ket {
namespace {

// The shape under test sits on the first key because a key's shape governs the stretch up to the
// next key. The second key's Step has no effect on the results, as the last value is simply held.
Track TwoKeys(KeyShape shape) {
  Track track;
  track.Set({{2, 0}, 10.0f, shape});
  track.Set({{2, 8}, 30.0f, KeyShape::Step});
  return track;
}

// Row counts within order 2, where both keys of TwoKeys lie.
struct ShapeCase {
  KeyShape Shape;
  double Row;
  float Expected;
};

TEST(Track, EachShapeBetweenTwoKeys) {
  // From 10 at 2:0 to 30 at 2:8; t = row / 8.
  const ShapeCase cases[] = {
      {KeyShape::Step, 0, 10},        {KeyShape::Step, 4, 10},
      {KeyShape::Step, 7.99, 10},     {KeyShape::Linear, 2, 15},
      {KeyShape::Linear, 4, 20},      {KeyShape::Linear, 6, 25},
      {KeyShape::Smooth, 2, 13.125f},  // t=.25: t²(3−2t) = 0.15625
      {KeyShape::Smooth, 4, 20},      {KeyShape::Smooth, 6, 26.875f},
      {KeyShape::Ramp, 2, 11.25f},  // t²=.0625
      {KeyShape::Ramp, 4, 15},        {KeyShape::Ramp, 6, 21.25f},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(std::string(KeyShapeName(c.Shape)) + " at row " + std::to_string(c.Row));
    EXPECT_FLOAT_EQ(TwoKeys(c.Shape).ValueAt({2, c.Row}), c.Expected);
  }
}

// Held values are compared exactly, since no interpolation touches them. Position 2:8 is the last
// key itself and must already give 30 for all four shapes.
TEST(Track, HoldsBeforeTheFirstAndFromTheLastKey) {
  for (KeyShape shape : {KeyShape::Step, KeyShape::Linear, KeyShape::Smooth, KeyShape::Ramp}) {
    const Track track = TwoKeys(shape);
    EXPECT_EQ(track.ValueAt({0, 0}), 10.0f);
    EXPECT_EQ(track.ValueAt({1, 63.5}), 10.0f);
    EXPECT_EQ(track.ValueAt({2, 8}), 30.0f);
    EXPECT_EQ(track.ValueAt({9, 0}), 30.0f);
  }
  // A track without keys reads as 0 instead of failing.
  EXPECT_EQ(Track().ValueAt({3, 3}), 0.0f);
}

TEST(Track, FractionalRowsAndRowsCountedThroughOrders) {
  Track track;
  track.Set({{0, 60.5}, 0.0f, KeyShape::Linear});
  track.Set({{2, 4.5}, 100.0f, KeyShape::Step});
  // Order 0 of 64 rows and order 1 of 32: 3.5 + 32 + 4.5 = 40 rows between the keys.
  const OrderRows rows = {64, 32};
  EXPECT_DOUBLE_EQ(RowsBetween({0, 60.5}, {2, 4.5}, rows), 40);
  // The distance is signed: swapping the two positions negates it.
  EXPECT_DOUBLE_EQ(RowsBetween({2, 4.5}, {0, 60.5}, rows), -40);
  // Position 1:0 lies 3.5 rows after the first key, so the value is 100 * 3.5 / 40 = 8.75.
  EXPECT_FLOAT_EQ(track.ValueAt({1, 0}, rows), 100.0f * 3.5f / 40);
  EXPECT_FLOAT_EQ(track.ValueAt({1, 16.5}, rows), 50);
  // Without the song's rows every order counts 64: 3.5 + 64 + 4.5 = 72.
  EXPECT_FLOAT_EQ(track.ValueAt({1, 32.5}), 50);
  // A key between rows is reached at its fraction, not at the row before.
  Track half;
  half.Set({{1, 2.5}, 1.0f, KeyShape::Step});
  half.Set({{1, 3.25}, 2.0f, KeyShape::Step});
  // 3.2 and 3.25 share whole row 3, so comparing truncated rows could not tell these two lookups
  // apart.
  EXPECT_EQ(half.ValueAt({1, 3.2}), 1.0f);
  EXPECT_EQ(half.ValueAt({1, 3.25}), 2.0f);
}

TEST(Track, SetReplacesAtTheSamePositionAndKeepsKeysSorted) {
  Track track;
  track.Set({{3, 1}, 1.0f, KeyShape::Step});
  track.Set({{1, 7}, 2.0f, KeyShape::Step});
  track.Set({{3, 0.5}, 3.0f, KeyShape::Step});
  track.Set({{3, 1}, 4.0f, KeyShape::Ramp});
  // Four calls to Set leave three keys, because the second one at 3:1 overwrites the first. This
  // has to be an ASSERT, as the lines below index into the keys.
  ASSERT_EQ(track.Keys().size(), 3u);
  EXPECT_EQ(track.Keys()[0].At, (TrackPosition{1, 7}));
  EXPECT_EQ(track.Keys()[1].At, (TrackPosition{3, 0.5}));
  // Replacement takes the new shape as well as the new value: Ramp and 4 instead of Step and 1.
  EXPECT_EQ(track.Keys()[2], (TrackKey{{3, 1}, 4.0f, KeyShape::Ramp}));
  EXPECT_EQ(track.KeyAtOrBefore({3, 0.75})->Value, 3.0f);
  // No key lies at or before 0:0, so the result is null and callers must check it before
  // dereferencing.
  EXPECT_EQ(track.KeyAtOrBefore({0, 0}), nullptr);
  EXPECT_TRUE(track.Remove({3, 0.5}));
  // Remove reports whether a key was there, so repeating it returns false and leaves the other
  // keys alone.
  EXPECT_FALSE(track.Remove({3, 0.5}));
  EXPECT_EQ(track.Keys().size(), 2u);
}

TEST(Track, NamesAndShapes) {
  for (const char* good : {"camera:zoom", "a:b", "fx_1:glow-level"})
    EXPECT_TRUE(ValidTrackName(good));
  // A name needs exactly one colon with text on both sides; spaces and exclamation marks are
  // refused.
  for (const char* bad : {"zoom", ":zoom", "camera:", "cam era:zoom", "a:b:c", "a:b!"}) {
    EXPECT_FALSE(ValidTrackName(bad)) << bad;
  }
  // The shape carries over between passes, so the list must follow the cycle's order. Starting
  // from Step, the fourth pass wraps back to it.
  KeyShape shape = KeyShape::Step;
  for (const char* name : {"linear", "smooth", "ramp", "step"}) {
    shape = NextKeyShape(shape);
    EXPECT_EQ(KeyShapeName(shape), name);
    EXPECT_EQ(KeyShapeNamed(name), shape);
  }
  EXPECT_FALSE(KeyShapeNamed("cubic"));
}

TEST(TrackFile, ReadsKeysCommentsAndBlankLines) {
  // The text mixes tabs, repeated spaces, a trailing carriage return and a last line without a
  // newline, all of which must parse.
  const auto parsed = ParseTracks(
      "# the example's tracks\n"
      "\n"
      "camera:zoom 0:0 1 linear\n"
      "\tcamera:zoom   1:16.5\t2.5 smooth \r\n"
      "glow:level 3:0 -0.25 step");
  ASSERT_TRUE(std::holds_alternative<TrackSet>(parsed))
      << std::get<TrackParseError>(parsed).Message;
  const TrackSet& set = std::get<TrackSet>(parsed);
  ASSERT_EQ(set.Tracks.size(), 2u);
  const Track& zoom = set.Tracks.at("camera:zoom");
  ASSERT_EQ(zoom.Keys().size(), 2u);
  EXPECT_EQ(zoom.Keys()[1], (TrackKey{{1, 16.5}, 2.5f, KeyShape::Smooth}));
  EXPECT_EQ(set.Value("glow:level", {9, 9}), -0.25f);
  // An unknown track name reads as 0, just like an empty track.
  EXPECT_EQ(set.Value("no:such", {0, 0}), 0.0f);
}

TEST(TrackFile, MalformedLinesGiveTheirLineNumber) {
  struct Case {
    const char* Text;
    const char* Message;
  };
  // Blank and comment lines count towards the line number. 1e39 is refused because it exceeds the
  // largest float, about 3.4e38. In the last case 1:2.0 equals 1:2 as a number, so it is a
  // duplicate despite its spelling; the parser rejects it, whereas Set would replace the key.
  const Case cases[] = {
      {"a:b 0:0 1 step\nnonsense\n",
       "line 2: expected \"group:name order:row value shape\", found 1 fields"},
      {"a:b 0:0 1 step extra",
       "line 1: expected \"group:name order:row value shape\", found 5 fields"},
      {"\n\nab 0:0 1 step", "line 3: \"ab\" is not a track name (group:name)"},
      {"a:b 0 1 step", "line 1: \"0\" is not a position (order 0..255, row from 0 to below 1024)"},
      {"a:b 256:0 1 step",
       "line 1: \"256:0\" is not a position (order 0..255, row from 0 to below 1024)"},
      {"a:b 1:-1 1 step",
       "line 1: \"1:-1\" is not a position (order 0..255, row from 0 to below 1024)"},
      {"a:b 1:1024 1 step",
       "line 1: \"1:1024\" is not a position (order 0..255, row from 0 to below 1024)"},
      {"a:b 1:nan 1 step",
       "line 1: \"1:nan\" is not a position (order 0..255, row from 0 to below 1024)"},
      {"a:b 1:2x 1 step",
       "line 1: \"1:2x\" is not a position (order 0..255, row from 0 to below 1024)"},
      {"a:b 1:2 inf step", "line 1: \"inf\" is not a finite number"},
      {"a:b 1:2 1e39 step", "line 1: \"1e39\" is not a finite number"},
      {"a:b 1:2 1,5 step", "line 1: \"1,5\" is not a finite number"},
      {"a:b 1:2 1 cubic", "line 1: \"cubic\" is not a shape (step, linear, smooth or ramp)"},
      {"a:b 1:2 1 step\n# x\na:b 1:2.0 5 ramp\n", "line 3: a second key of a:b at 1:2.0"},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseTracks(c.Text);
    ASSERT_TRUE(std::holds_alternative<TrackParseError>(parsed)) << c.Text;
    EXPECT_EQ(std::get<TrackParseError>(parsed).Message, c.Message);
  }
  EXPECT_EQ(std::get<TrackParseError>(ParseTracks("\n\nx")).Line, 3);
}

TEST(TrackFile, FormatIsSortedAndReadsBackBitForBit) {
  TrackSet set;
  // Tracks and keys go in out of order, so the expected text shows that the sorting works. 0.1f
  // and 2.0 / 3.0 have no exact binary form and test that enough digits are written.
  set.Tracks["z:last"].Set({{0, 0}, 0.1f, KeyShape::Ramp});
  set.Tracks["a:first"].Set({{4, 2.0 / 3.0}, 1e-7f, KeyShape::Smooth});
  set.Tracks["a:first"].Set({{1, 0}, -3.0f, KeyShape::Linear});
  const std::string text = FormatTracks(set);
  EXPECT_EQ(text,
            "a:first 1:0 -3 linear\n"
            "a:first 4:0.6666666666666666 1e-07 smooth\n"
            "z:last 0:0 0.1 ramp\n");
  const auto parsed = ParseTracks(text);
  ASSERT_TRUE(std::holds_alternative<TrackSet>(parsed));
  EXPECT_EQ(std::get<TrackSet>(parsed), set);
  // Changing one key changes one line of the file.
  set.Tracks["a:first"].Set({{1, 0}, -2.5f, KeyShape::Linear});
  const std::string edited = FormatTracks(set);
  // The edited key is on the first line, so everything from the first newline onwards must be
  // unchanged.
  EXPECT_EQ(edited.substr(edited.find('\n')), text.substr(text.find('\n')));
}

}  // namespace
}  // namespace ket
