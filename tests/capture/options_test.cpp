// The capture's command line as a pure function: what each accepted list gives, and that
// a refused list says why in one line without side effects.
#include "capture/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ket {
namespace {

// Parsing touches no files, so names such as a.it need not exist. Each list is checked for its
// error first, because the options mean something only when there is none.
TEST(CaptureOptions, AcceptedListsAndWhereEachPositionIsWritten) {
  // Nothing asked for: the video ket.mp4.
  const ParsedCaptureOptions plain = ParseCaptureOptions({});
  ASSERT_EQ(plain.Error, std::nullopt);
  EXPECT_EQ(plain.Options.Mode, CaptureOutput::Video);
  EXPECT_EQ(plain.Options.Video, "ket.mp4");
  // True only when the command line chose no output. Below, --null and an explicit --video both
  // turn it off.
  EXPECT_TRUE(plain.Options.DefaultOutput);
  EXPECT_EQ(plain.Options.Out, "");
  EXPECT_EQ(plain.Options.Width, 640);
  EXPECT_EQ(plain.Options.Depth, 32);
  EXPECT_EQ(plain.Options.Fps, 60u);

  // Both spellings, in any order.
  const ParsedCaptureOptions small =
      ParseCaptureOptions({"--null", "--size=320x240", "--depth", "15", "--quiet", "--fps=1000"});
  ASSERT_EQ(small.Error, std::nullopt);
  // Taken from the part of 320x240 after the x; the width is the part before it.
  EXPECT_EQ(small.Options.Height, 240);
  EXPECT_EQ(small.Options.Depth, 15);
  EXPECT_EQ(small.Options.Fps, 1000u);
  EXPECT_EQ(small.Options.Mode, CaptureOutput::Null);
  EXPECT_FALSE(small.Options.DefaultOutput);
  EXPECT_FALSE(small.Options.Progress);

  const ParsedCaptureOptions frames = ParseCaptureOptions({"--out=shots", "--module", "a.it"});
  ASSERT_EQ(frames.Error, std::nullopt);
  // No option names this mode: --out without --at is what selects it, and the value is then a
  // folder.
  EXPECT_EQ(frames.Options.Mode, CaptureOutput::Frames);
  EXPECT_EQ(frames.Options.Out, "shots");
  EXPECT_EQ(frames.Options.Module, "a.it");
  // The ending is matched without regard to case, so a.MKV passes. Repeating --video replaces the
  // earlier name and does not count as a conflict between outputs.
  const ParsedCaptureOptions video = ParseCaptureOptions({"--video", "a.MKV", "--video", "b.mp4"});
  ASSERT_EQ(video.Error, std::nullopt);
  EXPECT_EQ(video.Options.Video, "b.mp4");  // the last one counts
  EXPECT_FALSE(video.Options.DefaultOutput);

  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> paths;
  };
  // With one position --out is the file itself, even without an ending, as with x. With several it
  // is the folder for files named frame-ORDER-ROW.png, and the current folder when left out. The
  // order of --out and --at does not matter, so the paths can be settled only once the whole list
  // is read. 255:1023 is the highest position accepted.
  const Case cases[] = {
      {{"--at", "6:32"}, {"frame-6-32.png"}},
      {{"--at", "6:32", "--out", "x.png"}, {"x.png"}},
      {{"--out=x", "--at=6:32"}, {"x"}},
      {{"--at", "0:0", "--at", "255:1023"}, {"./frame-0-0.png", "./frame-255-1023.png"}},
      {{"--out", "shots", "--at", "1:2", "--at", "3:4"},
       {"shots/frame-1-2.png", "shots/frame-3-4.png"}},
  };
  for (const Case& c : cases) {
    const ParsedCaptureOptions parsed = ParseCaptureOptions(c.args);
    // Every case has at least two arguments, so args[1] exists.
    ASSERT_EQ(parsed.Error, std::nullopt) << c.args[1];
    EXPECT_EQ(parsed.Options.Mode, CaptureOutput::At);
    // Must be an ASSERT: the loop below indexes At by the expected count and would read past its
    // end if a position were missing.
    ASSERT_EQ(parsed.Options.At.size(), c.paths.size());
    for (size_t k = 0; k < c.paths.size(); ++k) EXPECT_EQ(parsed.Options.At[k].Path, c.paths[k]);
  }
  EXPECT_EQ(ParseCaptureOptions({"--at", "255:1023"}).Options.At[0].Row, 1023);
  EXPECT_TRUE(ParseCaptureOptions({"--fps", "2", "--help"}).Help);
  EXPECT_TRUE(ParseCaptureOptions({"--version"}).Version);
  // Help wins over a bad argument, with no error to show.
  const ParsedCaptureOptions help = ParseCaptureOptions({"--fps", "-3", "--bogus", "-h"});
  // The two bad arguments stand before -h, so a parser that gave up at the first error would never
  // reach it.
  EXPECT_TRUE(help.Help);
  EXPECT_EQ(help.Error, std::nullopt);
}

// Compares the whole message, so any change of wording in the parser has to be made here too.
TEST(CaptureOptions, RefusedListsSayWhy) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Several cases sit just past a limit: 1001 frames a second, order 256, row 1024. Numbers are
  // digits only, so a plus sign or a trailing letter is refused. Conflicts are found in either
  // order, as --out with --null shows. The number of positions decides what --out must be: x.jpg
  // fails as a file for one position, x.png fails as a folder for two. An empty argument is still
  // an argument and is reported.
  const Case cases[] = {
      {{"--depth", "+16"}, "--depth must be 15, 16, 24 or 32, not '+16'"},
      {{"--fps", "1001"}, "--fps must be a whole number from 1 to 1000, not '1001'"},
      {{"--fps=0012a"}, "--fps must be a whole number from 1 to 1000, not '0012a'"},
      {{"--at", "256:0"}, "--at takes ORDER:ROW, two whole numbers such as 6:32, not '256:0'"},
      {{"--at", "1:1024"}, "--at takes ORDER:ROW, two whole numbers such as 6:32, not '1:1024'"},
      {{"--at", ":"}, "--at takes ORDER:ROW, two whole numbers such as 6:32, not ':'"},
      {{"--at", "1:2:3"}, "--at takes ORDER:ROW, two whole numbers such as 6:32, not '1:2:3'"},
      {{"--at"}, "option '--at' needs a value"},
      {{"--out"}, "option '--out' needs a value"},
      {{"--out="}, "--out needs a folder or file name"},
      {{"--module="}, "--module needs a file name"},
      {{"--null=1"}, "option '--null' takes no value"},
      {{"--video", "v.mp4", "--at", "1:1"}, "--video, --at and --null exclude each other"},
      {{"--null", "--video", "v.mp4"}, "--video, --at and --null exclude each other"},
      {{"--video", "v.mp4", "--out", "d"},
       "--out goes with frame output or --at, not with --video or --null"},
      {{"--out", "d", "--null"},
       "--out goes with frame output or --at, not with --video or --null"},
      {{"--video", "v.png"}, "'v.png' is not a video file name (use .mp4 or .mkv or .mov)"},
      {{"--at", "1:1", "--out", "x.jpg"}, "'x.jpg' is not a PNG file name (use .png)"},
      {{"--at", "1:1", "--at", "2:0", "--out", "x.png"},
       "--out 'x.png' names a folder here (2 positions), not a PNG file"},
      {{"--out", "frames.PNG"}, "--out 'frames.PNG' names a folder here (frames), not a PNG file"},
      {{"out.mp4"}, "unexpected argument 'out.mp4'"},
      {{""}, "unexpected argument ''"},
      {{"--bogus"}, "unknown option '--bogus'"},
      // What was typed is shown, but never as a second line.
      {{"--size", "320\nx240"}, "--size must be 320x240 or 640x480, not '320\\x0Ax240'"},
      {{"--\r\x7F"}, "unknown option '--\\x0D\\x7F'"},
  };
  for (const Case& c : cases) {
    const ParsedCaptureOptions parsed = ParseCaptureOptions(c.args);
    // An accepted list has no error, and an empty optional never equals a string, so it fails here
    // too.
    EXPECT_EQ(parsed.Error, c.message);
    // A refused list must not also ask for help or the version, or a caller testing those first
    // would miss the error.
    EXPECT_FALSE(parsed.Help);
    EXPECT_FALSE(parsed.Version);
  }
}

}  // namespace
}  // namespace ket
