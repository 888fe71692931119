// The capture's command line as a pure function: what each accepted list gives, and that
// a refused list says why in one line without side effects.
#include "capture/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ket {
namespace {

// Each list goes through ParseCaptureOptions as a vector of strings without a program name, so no
// process or output file is needed. Error is checked before the options are read, because an
// ASSERT that fails leaves the test at once.
TEST(CaptureOptions, AcceptedListsAndWhereEachPositionIsWritten) {
  // Nothing asked for: the video ket.mp4.
  const ParsedCaptureOptions plain = ParseCaptureOptions({});
  ASSERT_EQ(plain.Error, std::nullopt);
  EXPECT_EQ(plain.Options.Mode, CaptureOutput::Video);
  EXPECT_EQ(plain.Options.Video, "ket.mp4");
  // DefaultOutput tells an unasked-for ket.mp4 from a video the user named. It turns false as soon
  // as --null or --video picks the output, but stays true when only the quality is given, as the
  // next test shows.
  EXPECT_TRUE(plain.Options.DefaultOutput);
  EXPECT_EQ(plain.Options.Out, "");
  EXPECT_EQ(plain.Options.Width, 640);
  EXPECT_EQ(plain.Options.Depth, 32);
  EXPECT_EQ(plain.Options.Fps, 60u);

  // Both spellings, in any order.
  const ParsedCaptureOptions small =
      ParseCaptureOptions({"--null", "--size=320x240", "--depth", "15", "--quiet", "--fps=1000"});
  ASSERT_EQ(small.Error, std::nullopt);
  EXPECT_EQ(small.Options.Height, 240);
  EXPECT_EQ(small.Options.Depth, 15);
  // 1000 is the highest rate accepted; 1001 stands among the refused lists below.
  EXPECT_EQ(small.Options.Fps, 1000u);
  EXPECT_EQ(small.Options.Mode, CaptureOutput::Null);
  EXPECT_FALSE(small.Options.DefaultOutput);
  EXPECT_FALSE(small.Options.Progress);

  const ParsedCaptureOptions frames = ParseCaptureOptions({"--out=shots", "--module", "a.it"});
  ASSERT_EQ(frames.Error, std::nullopt);
  // With no --at in the list, --out by itself selects frame output and Out holds the folder.
  // Together with --at it only says where the pictures go, and the mode is At.
  EXPECT_EQ(frames.Options.Mode, CaptureOutput::Frames);
  EXPECT_EQ(frames.Options.Out, "shots");
  EXPECT_EQ(frames.Options.Module, "a.it");
  const ParsedCaptureOptions video = ParseCaptureOptions({"--video", "a.MKV", "--video", "b.mp4"});
  ASSERT_EQ(video.Error, std::nullopt);
  // Repeating --video is not a conflict with itself. Only --video, --at and --null exclude each
  // other.
  EXPECT_EQ(video.Options.Video, "b.mp4");  // the last one counts
  EXPECT_FALSE(video.Options.DefaultOutput);

  // One list and the path expected for each --at in it, in the order given.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> paths;
  };
  // The number of positions decides what --out means. With one position it is the file name
  // itself, used as typed even without an extension ("x"). With two or more it is a folder, "." by
  // default, and each picture gets frame-ORDER-ROW.png inside it, so 0:0 becomes
  // "./frame-0-0.png". A single position without --out gets the same name with no folder in front.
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
    // The label is the second argument, so every case in the table needs at least two, even one
    // written in the --at=6:32 spelling.
    ASSERT_EQ(parsed.Error, std::nullopt) << c.args[1];
    EXPECT_EQ(parsed.Options.Mode, CaptureOutput::At);
    // The count must match before the loop below, which indexes At by the expected paths.
    ASSERT_EQ(parsed.Options.At.size(), c.paths.size());
    for (size_t k = 0; k < c.paths.size(); ++k) EXPECT_EQ(parsed.Options.At[k].Path, c.paths[k]);
  }
  // 255:1023 is the last position accepted: 256:0 and 1:1024 are both refused below.
  EXPECT_EQ(ParseCaptureOptions({"--at", "255:1023"}).Options.At[0].Row, 1023);
  EXPECT_TRUE(ParseCaptureOptions({"--fps", "2", "--help"}).Help);
  EXPECT_TRUE(ParseCaptureOptions({"--version"}).Version);
  // Help wins over a bad argument, with no error to show.
  const ParsedCaptureOptions help = ParseCaptureOptions({"--fps", "-3", "--bogus", "-h"});
  // The bad rate and the unknown option come before -h here, so the parser cannot give up at its
  // first error without missing the request for help.
  EXPECT_TRUE(help.Help);
  EXPECT_EQ(help.Error, std::nullopt);
}

TEST(CaptureOptions, TheVideosOwnOptionsAndTheClip) {
  const ParsedCaptureOptions plain = ParseCaptureOptions({});
  EXPECT_EQ(plain.Options.Quality, VideoQuality::Upload);
  // Crf and From are optional, so "not given" stays distinct from a real zero: --crf 0 below is a
  // value of its own.
  EXPECT_EQ(plain.Options.Crf, std::nullopt);
  EXPECT_EQ(plain.Options.FadeMs, 30u);
  EXPECT_EQ(plain.Options.From, std::nullopt);

  const ParsedCaptureOptions video =
      ParseCaptureOptions({"--quality=archive", "--crf", "0", "--fade", "0", "--from", "1:2",
                           "--to=1:2", "--video", "v.mkv", "--scale", "3"});
  ASSERT_EQ(video.Error, std::nullopt);
  EXPECT_EQ(video.Options.Quality, VideoQuality::Archive);
  EXPECT_EQ(video.Options.Crf, 0);
  EXPECT_EQ(video.Options.FadeMs, 0u);
  // Both ends are the same position, which is allowed; only a --to before --from is refused, such
  // as 4:7 after 4:8. Both must be present before they are dereferenced.
  ASSERT_TRUE(video.Options.From && video.Options.To);
  EXPECT_EQ(video.Options.From->Order, 1);
  EXPECT_EQ(video.Options.To->Row, 2);
  EXPECT_EQ(video.Options.Scale, 3);
  // A clip of frames or of nothing, and the default video with a quality of its own.
  EXPECT_EQ(ParseCaptureOptions({"--out", "d", "--from", "3:0"}).Error, std::nullopt);
  // Either end of a clip may be given without the other.
  EXPECT_EQ(ParseCaptureOptions({"--null", "--to", "3:0"}).Error, std::nullopt);
  const ParsedCaptureOptions lossless = ParseCaptureOptions({"--quality", "lossless"});
  ASSERT_EQ(lossless.Error, std::nullopt);
  EXPECT_TRUE(lossless.Options.DefaultOutput);
  EXPECT_EQ(lossless.Options.Quality, VideoQuality::Lossless);

  // The video's frame: its size, the scale and where the show's frame sits in it.
  struct Case {
    std::vector<std::string> args;
    VideoPicture picture;
  };
  // The picture lists scale, width, height, left and top. --fit takes the largest whole scale that
  // fits both ways: 640x480 in 3840x2160 gives the smaller of 6 and 4, so a 2560x1920 picture with
  // (3840 - 2560) / 2 = 640 at the left and 120 at the top. In 1366x768 the scale is 1, and the
  // left offset 363 is lowered to 362.
  const Case cases[] = {
      {{}, {1, 640, 480, 0, 0}},
      {{"--size", "320x240", "--scale", "9"}, {9, 2880, 2160, 0, 0}},
      {{"--scale", "4"}, {4, 2560, 1920, 0, 0}},
      {{"--fit", "3840x2160"}, {4, 3840, 2160, 640, 120}},
      {{"--size", "320x240", "--fit", "1920x1080"}, {4, 1920, 1080, 320, 60}},
      // Centred, then moved to an even offset: (1366 - 1280) / 2 = 43 -> 42.
      {{"--fit", "1366x768"}, {1, 1366, 768, 362, 144}},
      {{"--size", "320x240", "--fit", "1366x768"}, {3, 1366, 768, 202, 24}},
      {{"--fit", "640x480"}, {1, 640, 480, 0, 0}},
  };
  for (const Case& c : cases) {
    const ParsedCaptureOptions parsed = ParseCaptureOptions(c.args);
    ASSERT_EQ(parsed.Error, std::nullopt);
    const VideoPicture p = VideoPictureFor(parsed.Options);
    // The cases have no names, so a failure is labelled with the computed frame size.
    SCOPED_TRACE(std::to_string(p.Width) + "x" + std::to_string(p.Height));
    EXPECT_EQ(p.Scale, c.picture.Scale);
    EXPECT_EQ(p.Width, c.picture.Width);
    EXPECT_EQ(p.Height, c.picture.Height);
    EXPECT_EQ(p.Left, c.picture.Left);
    EXPECT_EQ(p.Top, c.picture.Top);
  }
}

TEST(CaptureOptions, RefusedListsSayWhy) {
  // A list and the whole message expected for it.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Several values sit just past a limit or fail only a later check. Scale 10 is within 1 to 12,
  // but 480 * 10 = 4800 exceeds 4320 lines, while scale 9 would give exactly 4320. 638x480 is even
  // and small enough to be well formed, then fails against the 640x480 frame. Control characters
  // in an argument are shown as \x and two hex digits, so a newline appears as \x0A and the
  // message stays on one line.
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
      {{"--scale", "0"}, "--scale must be a whole number from 1 to 12, not '0'"},
      {{"--scale", "13"}, "--scale must be a whole number from 1 to 12, not '13'"},
      {{"--scale", "10"}, "--scale 10 makes the 640x480 frame larger than 7680x4320"},
      {{"--fit", "1921x1080"},
       "--fit takes WxH, two even numbers up to 7680x4320 such as 3840x2160, not '1921x1080'"},
      {{"--fit", "7682x4320"},
       "--fit takes WxH, two even numbers up to 7680x4320 such as 3840x2160, not '7682x4320'"},
      {{"--fit", "1920"},
       "--fit takes WxH, two even numbers up to 7680x4320 such as 3840x2160, not '1920'"},
      {{"--fit", "638x480"}, "--fit 638x480 is smaller than the 640x480 frame"},
      {{"--fit", "3840x2160", "--scale", "2"}, "--scale and --fit exclude each other"},
      {{"--quality", "best"}, "--quality must be upload, archive or lossless, not 'best'"},
      {{"--crf", "52"}, "--crf must be a whole number from 0 to 51, not '52'"},
      {{"--quality", "lossless", "--crf", "0"},
       "--crf goes with --quality upload or archive: lossless has no rate factor"},
      {{"--fade", "10001"},
       "--fade must be a whole number of milliseconds from 0 to 10000, not '10001'"},
      {{"--out", "d", "--scale", "2"}, "--scale goes with a video, not with frame output"},
      {{"--at", "1:1", "--quality", "archive"}, "--quality goes with a video, not with --at"},
      {{"--null", "--fade", "0"}, "--fade goes with a video, not with --null"},
      {{"--at", "1:1", "--from", "1:0"}, "--from makes a clip, which --at does not"},
      {{"--from", "1:-1"}, "--from takes ORDER:ROW, two whole numbers such as 6:32, not '1:-1'"},
      {{"--to", "x"}, "--to takes ORDER:ROW, two whole numbers such as 6:32, not 'x'"},
      {{"--from", "4:8", "--to", "4:7"}, "--to 4:7 comes before --from 4:8"},
      {{"out.mp4"}, "unexpected argument 'out.mp4'"},
      {{""}, "unexpected argument ''"},
      {{"--bogus"}, "unknown option '--bogus'"},
      // What was typed is shown, but never as a second line.
      {{"--size", "320\nx240"}, "--size must be 320x240 or 640x480, not '320\\x0Ax240'"},
      {{"--\r\x7F"}, "unknown option '--\\x0D\\x7F'"},
  };
  for (const Case& c : cases) {
    const ParsedCaptureOptions parsed = ParseCaptureOptions(c.args);
    // The comparison is with the full text, so any change of wording must be made here too. A list
    // that is wrongly accepted also fails, since an empty Error equals no message.
    EXPECT_EQ(parsed.Error, c.message);
    // A refusal sets neither flag, so it cannot be mistaken for a request for help or the version.
    EXPECT_FALSE(parsed.Help);
    EXPECT_FALSE(parsed.Version);
  }
}

}  // namespace
}  // namespace ket
