// The capture's command line as a pure function: what each accepted list gives, and that
// a refused list says why in one line without side effects.
#include "capture/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ket {
namespace {

TEST(CaptureOptions, AcceptedListsAndWhereEachPositionIsWritten) {
  const ParsedCaptureOptions plain = ParseCaptureOptions({});
  ASSERT_EQ(plain.Error, "");
  EXPECT_EQ(plain.Options.Mode, CaptureOutput::Frames);
  EXPECT_EQ(plain.Options.Out, "capture");
  EXPECT_EQ(plain.Options.Width, 640);
  EXPECT_EQ(plain.Options.Depth, 32);
  EXPECT_EQ(plain.Options.Fps, 60u);

  const ParsedCaptureOptions small = ParseCaptureOptions(
      {"--size", "320x240", "--depth", "15", "--fps", "1000", "--null", "--quiet"});
  ASSERT_EQ(small.Error, "");
  EXPECT_EQ(small.Options.Height, 240);
  EXPECT_EQ(small.Options.Depth, 15);
  EXPECT_EQ(small.Options.Fps, 1000u);
  EXPECT_EQ(small.Options.Mode, CaptureOutput::Null);
  EXPECT_FALSE(small.Options.Progress);

  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {{"--at", "6:32"}, {"frame-6-32.png"}},
      {{"--at", "6:32", "--out", "x.png"}, {"x.png"}},
      {{"--at", "0:0", "--at", "255:1023"}, {"./frame-0-0.png", "./frame-255-1023.png"}},
      {{"--out", "shots", "--at", "1:2", "--at", "3:4"},
       {"shots/frame-1-2.png", "shots/frame-3-4.png"}},
  };
  for (const Case& c : cases) {
    const ParsedCaptureOptions parsed = ParseCaptureOptions(c.args);
    ASSERT_EQ(parsed.Error, "") << c.args[1];
    EXPECT_EQ(parsed.Options.Mode, CaptureOutput::At);
    ASSERT_EQ(parsed.Options.At.size(), c.paths.size());
    for (size_t k = 0; k < c.paths.size(); ++k) EXPECT_EQ(parsed.Options.At[k].Path, c.paths[k]);
  }
  EXPECT_EQ(ParseCaptureOptions({"--at", "255:1023"}).Options.At[0].Row, 1023);
  EXPECT_TRUE(ParseCaptureOptions({"--fps", "2", "--help"}).Help);
}

TEST(CaptureOptions, RefusedListsSayWhy) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--depth", "+16"}, "--depth must be"},
      {{"--fps", "1001"}, "--fps must be"},
      {{"--fps", "0012a"}, "--fps must be"},
      {{"--at", "256:0"}, "--at takes ORDER:ROW"},
      {{"--at", "1:1024"}, "--at takes ORDER:ROW"},
      {{"--at", ":"}, "--at takes ORDER:ROW"},
      {{"--at", "1:2:3"}, "--at takes ORDER:ROW"},
      {{"--at"}, "--at needs a value"},
      {{"--out"}, "--out needs a value"},
      {{"--video", "v.mp4", "--at", "1:1"}, "exclude each other"},
      {{"--video", "v.mp4", "--out", "d"}, "--out goes with"},
      {{"--fps", "-3", "--help"}, "--fps must be"},
      {{""}, "unknown argument ''"},
      // What was typed is shown, but never as a second line.
      {{"--size", "320\nx240"}, "not '320\\x0Ax240'"},
      {{"--\r\x7F"}, "unknown argument '--\\x0D\\x7F'"},
  };
  for (const Case& c : cases) {
    const ParsedCaptureOptions parsed = ParseCaptureOptions(c.args);
    EXPECT_NE(parsed.Error.find(c.message), std::string::npos) << parsed.Error;
    EXPECT_EQ(parsed.Error.find('\n'), std::string::npos) << parsed.Error;
    EXPECT_FALSE(parsed.Help);
  }
}

}  // namespace
}  // namespace ket
