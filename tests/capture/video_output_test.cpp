// The video's frames and ffmpeg's command lines as pure functions: the colours each matrix
// gives, where the scaled frame and its black border land in every plane, the fade of the
// sound's end, and what ffmpeg is told for each quality and size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "capture/options.h"
#include "capture/outputs.h"
#include "capture/video_frame.h"

namespace ket {
namespace {

struct Rgb {
  uint8_t R, G, B;
};

// The show's frame as a 32-bit surface holds it, the unused top byte not always 0.
std::vector<uint32_t> Frame(const std::vector<Rgb>& pixels) {
  std::vector<uint32_t> words;
  for (const Rgb& p : pixels) {
    words.push_back(uint32_t{0xA5} << 24 | uint32_t{p.R} << 16 | uint32_t{p.G} << 8 | p.B);
  }
  return words;
}

VideoFrameLayout Layout(int32_t w, int32_t h, VideoPicture picture, VideoPixels pixels,
                        YuvMatrix matrix = YuvMatrix::Bt601) {
  VideoFrameLayout layout;
  layout.SourceWidth = w;
  layout.SourceHeight = h;
  layout.Picture = picture;
  layout.Pixels = pixels;
  layout.Matrix = matrix;
  return layout;
}

TEST(VideoFrame, EachMatrixGivesTheStandardLimitedRangeValues) {
  struct Case {
    YuvMatrix matrix;
    Rgb colour;
    uint8_t y, cb, cr;
  };
  const Case cases[] = {
      {YuvMatrix::Bt601, {0, 0, 0}, 16, 128, 128},
      {YuvMatrix::Bt601, {255, 255, 255}, 235, 128, 128},
      {YuvMatrix::Bt601, {255, 0, 0}, 81, 90, 240},
      {YuvMatrix::Bt601, {0, 255, 0}, 145, 54, 34},
      {YuvMatrix::Bt601, {0, 0, 255}, 41, 240, 110},
      {YuvMatrix::Bt709, {255, 255, 255}, 235, 128, 128},
      {YuvMatrix::Bt709, {255, 0, 0}, 63, 102, 240},
      {YuvMatrix::Bt709, {0, 255, 0}, 173, 42, 26},
      {YuvMatrix::Bt709, {0, 0, 255}, 32, 240, 118},
      {YuvMatrix::Bt709, {128, 128, 128}, 126, 128, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colour.R) + "," + std::to_string(c.colour.G) + "," +
                 std::to_string(c.colour.B));
    // Every layout of a flat frame gives the same three values everywhere.
    for (const VideoPixels pixels : {VideoPixels::Yuv444, VideoPixels::Yuv420}) {
      std::vector<uint8_t> out;
      MakeVideoFrame(Layout(2, 2, {1, 2, 2, 0, 0}, pixels, c.matrix),
                     Frame({c.colour, c.colour, c.colour, c.colour}).data(), out);
      const size_t chroma = pixels == VideoPixels::Yuv444 ? 4 : 1;
      ASSERT_EQ(out.size(), 4 + 2 * chroma);
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), std::vector<uint8_t>(4, c.y));
      EXPECT_EQ(out[4], c.cb);
      EXPECT_EQ(out[4 + chroma], c.cr);
      EXPECT_EQ(out.back(), c.cr);
    }
  }
}

// The 2 x 2 frame red, green / blue, white, at a scale, on a border.
const std::vector<uint32_t> kQuad = Frame({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}});

// One colour's Y, Cb and Cr as the converter gives them.
std::vector<uint8_t> Yuv(const Rgb& c) {
  std::vector<uint8_t> out;
  MakeVideoFrame(Layout(1, 1, {1, 1, 1, 0, 0}, VideoPixels::Yuv444), Frame({c}).data(), out);
  return out;
}

TEST(VideoFrame, ScaledFramesSitOnBlackAndKeepEachPixelsColourWhole) {
  const std::vector<uint8_t> r = Yuv({255, 0, 0}), g = Yuv({0, 255, 0}), b = Yuv({0, 0, 255}),
                             w = Yuv({255, 255, 255});
  // At scale 2 in an 8 x 6 frame, 2 columns and 2 rows of black before it.
  std::vector<uint8_t> out;
  MakeVideoFrame(Layout(2, 2, {2, 8, 6, 2, 2}, VideoPixels::Yuv420), kQuad.data(), out);
  ASSERT_EQ(out.size(), 48u + 2 * 12u);
  const uint8_t k = 16;                                                   // black
  const std::vector<uint8_t> luma = {k, k, k,    k,    k,    k,    k, k,  //
                                     k, k, k,    k,    k,    k,    k, k,  //
                                     k, k, r[0], r[0], g[0], g[0], k, k,  //
                                     k, k, r[0], r[0], g[0], g[0], k, k,  //
                                     k, k, b[0], b[0], w[0], w[0], k, k,  //
                                     k, k, b[0], b[0], w[0], w[0], k, k};
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 48), luma);
  // Each 2 x 2 chroma block lies inside one of the show's pixels: its exact colour.
  for (const int plane : {1, 2}) {
    const uint8_t n = 128;
    const std::vector<uint8_t> chroma = {n, n,        n,        n,  //
                                         n, r[plane], g[plane], n,  //
                                         n, b[plane], w[plane], n};
    const auto first = out.begin() + 48 + 12 * (plane - 1);
    EXPECT_EQ(std::vector<uint8_t>(first, first + 12), chroma) << "plane " << plane;
  }

  // 4:4:4 at scale 3, two rows of black above and below: every plane of the video's size,
  // black 128 in the chroma.
  MakeVideoFrame(Layout(2, 2, {3, 6, 10, 0, 2}, VideoPixels::Yuv444), kQuad.data(), out);
  ASSERT_EQ(out.size(), 3 * 60u);
  for (int plane = 0; plane < 3; ++plane) {
    SCOPED_TRACE(plane);
    const uint8_t black = plane == 0 ? 16 : 128;
    const auto at = [&](int x, int y) { return out[static_cast<size_t>(plane * 60 + y * 6 + x)]; };
    for (const int y : {0, 1, 8, 9}) EXPECT_EQ(at(y % 6, y), black);
    EXPECT_EQ(at(0, 2), r[plane]);
    EXPECT_EQ(at(2, 4), r[plane]);
    EXPECT_EQ(at(3, 4), g[plane]);
    EXPECT_EQ(at(5, 2), g[plane]);
    EXPECT_EQ(at(0, 5), b[plane]);
    EXPECT_EQ(at(2, 7), b[plane]);
    EXPECT_EQ(at(3, 5), w[plane]);
    EXPECT_EQ(at(5, 7), w[plane]);
  }

  // RGB at scale 2 with a border: the show's bytes, black around them.
  MakeVideoFrame(Layout(2, 2, {2, 6, 4, 2, 0}, VideoPixels::Rgb), kQuad.data(), out);
  ASSERT_EQ(out.size(), 72u);
  const auto px = [&](int x, int y) {
    const uint8_t* p = &out[static_cast<size_t>((y * 6 + x) * 3)];
    return std::vector<uint8_t>(p, p + 3);
  };
  EXPECT_EQ(px(0, 0), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(px(2, 0), (std::vector<uint8_t>{255, 0, 0}));
  EXPECT_EQ(px(3, 1), (std::vector<uint8_t>{255, 0, 0}));
  EXPECT_EQ(px(5, 1), (std::vector<uint8_t>{0, 255, 0}));
  EXPECT_EQ(px(2, 3), (std::vector<uint8_t>{0, 0, 255}));
  EXPECT_EQ(px(4, 2), (std::vector<uint8_t>{255, 255, 255}));
}

TEST(VideoFrame, WhereABlockStraddlesTwoPixelsItsChromaIsTheirMean) {
  // At the show's own size and at scale 3, a 4:2:0 sample covers two or four different
  // pixels: their mean, as one flat frame of that mean colour gives it.
  struct Case {
    VideoPicture picture;
    size_t sample;  // index in the Cb plane
    Rgb mean;
  };
  const Case cases[] = {
      {{1, 2, 2, 0, 0}, 0, {128, 128, 128}},  // all four: 510 / 4 each, rounded up
      {{3, 6, 6, 0, 0}, 1, {128, 128, 0}},    // columns 2, 3: red and green, row 0 twice
      {{3, 6, 6, 0, 0}, 3, {128, 0, 128}},    // rows 2, 3: red and blue, column 0 twice
      {{3, 6, 6, 0, 0}, 4, {128, 128, 128}},  // the centre: all four
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    MakeVideoFrame(Layout(2, 2, c.picture, VideoPixels::Yuv420), kQuad.data(), out);
    const size_t luma = static_cast<size_t>(c.picture.Width * c.picture.Height);
    const std::vector<uint8_t> mean = Yuv(c.mean);
    // 127.5 and 128 differ by less than one step of Cb or Cr: the same value or its neighbour.
    EXPECT_NEAR(out[luma + c.sample], mean[1], 1) << c.sample;
    EXPECT_NEAR(out[luma + luma / 4 + c.sample], mean[2], 1) << c.sample;
  }
}

// Every kernel of this processor against the plain loops, on random frames with odd
// widths (a vector's tail), a border, and each path: 4:2:0 at scales 1 to 3, 4:4:4.
TEST(VideoFrame, EveryRowKernelGivesTheReferencesBytes) {
  const auto kernels = AvailableVideoRowKernels();
  ASSERT_STREQ(kernels[0].Name, "reference");
  std::mt19937 random(7);
  struct Case {
    int32_t w, h;
    VideoPicture picture;
    VideoPixels pixels;
    YuvMatrix matrix;
  };
  const Case cases[] = {
      {66, 6, {1, 66, 6, 0, 0}, VideoPixels::Yuv420, YuvMatrix::Bt601},
      {38, 4, {2, 80, 12, 2, 2}, VideoPixels::Yuv420, YuvMatrix::Bt709},
      {22, 4, {3, 70, 14, 2, 0}, VideoPixels::Yuv420, YuvMatrix::Bt601},
      {37, 3, {1, 37, 3, 0, 0}, VideoPixels::Yuv444, YuvMatrix::Bt709},
      {37, 3, {2, 80, 8, 3, 1}, VideoPixels::Yuv444, YuvMatrix::Bt601},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> frame(static_cast<size_t>(c.w * c.h));
    for (uint32_t& word : frame) word = static_cast<uint32_t>(random());
    const VideoFrameLayout layout = Layout(c.w, c.h, c.picture, c.pixels, c.matrix);
    std::vector<uint8_t> expected, got;
    MakeVideoFrameWith(kernels[0], layout, frame.data(), expected);
    for (const auto& kernel : kernels) {
      SCOPED_TRACE(std::string(kernel.Name) + " " + std::to_string(c.w) + "x" +
                   std::to_string(c.h) + " at " + std::to_string(c.picture.Scale));
      MakeVideoFrameWith(kernel, layout, frame.data(), got);
      EXPECT_EQ(got, expected);
    }
    MakeVideoFrame(layout, frame.data(), got);
    EXPECT_EQ(got, expected) << "the chosen kernel";
  }
}

// A surface of each depth, its rows padded and the unused bits set, read back as 8-bit
// channels and as the words the video converts.
TEST(VideoOutputs, SurfacesOfEveryDepthReadBackAsRgbAndAsWords) {
  struct Case {
    int depth;
    std::vector<uint8_t> pixel;  // as the surface holds it
    uint32_t word;               // what it shows
  };
  const Case cases[] = {
      {15, {0xCA, 0x88}, 0x00103152},  // bit 15 unused
      {16, {0xAA, 0x11}, 0x00103452},
      {24, {0x56, 0x34, 0x12}, 0x00123456},
      {32, {0x56, 0x34, 0x12, 0xFF}, 0xFF123456},  // the top byte is copied, never shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    constexpr int32_t kWidth = 3, kHeight = 2, kPitch = 16;
    std::vector<uint8_t> surface(kPitch * kHeight, 0xEE);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        std::copy(c.pixel.begin(), c.pixel.end(),
                  surface.begin() + y * kPitch + x * static_cast<int32_t>(c.pixel.size()));
      }
    }
    std::vector<uint8_t> rgb;
    SurfaceToRgb(c.depth, surface.data(), kPitch, kWidth, kHeight, rgb);
    std::vector<uint8_t> shown;
    for (int k = 0; k < kWidth * kHeight; ++k) {
      shown.insert(shown.end(), {static_cast<uint8_t>(c.word >> 16),
                                 static_cast<uint8_t>(c.word >> 8), static_cast<uint8_t>(c.word)});
    }
    EXPECT_EQ(rgb, shown);
    std::vector<uint32_t> words;
    SurfaceToWords(c.depth, surface.data(), kPitch, kWidth, kHeight, words);
    EXPECT_EQ(words, std::vector<uint32_t>(kWidth * kHeight, c.word));
  }
}

TEST(VideoOutputs, FadeOutRampsTheLastSamplesToSilence) {
  std::vector<int16_t> sound = {1000, -1000, 1000, -1000, 1000, -1000, 32767, -32768};
  FadeOut(sound);
  EXPECT_EQ(sound, (std::vector<int16_t>{750, -750, 500, -500, 250, -250, 0, 0}));
  std::vector<int16_t> one = {1234, -1234};
  FadeOut(one);
  EXPECT_EQ(one, (std::vector<int16_t>{0, 0}));
  std::vector<int16_t> none;
  FadeOut(none);
  EXPECT_TRUE(none.empty());
}

// The value after the last occurrence of flag, "" when it is not there.
std::string After(const std::vector<std::string>& args, const std::string& flag) {
  const auto found = std::find(args.rbegin(), args.rend(), flag);
  if (found == args.rend() || found == args.rbegin()) return "";
  return *(found - 1);
}

TEST(VideoOutputs, FfmpegIsToldTheCodecAndTheColoursOfTheConversion) {
  struct Case {
    std::vector<std::string> args;
    std::string temp;  // the silent video's name
    std::string input, size, codec, profile, crf, matrix, range;
    std::string preset = "superfast";
  };
  const Case cases[] = {
      {{}, "a.mp4", "yuv420p", "640x480", "libx264", "high", "12", "smpte170m", "tv", "ultrafast"},
      {{"--size", "320x240", "--scale", "9"},
       "a.mp4",
       "yuv420p",
       "2880x2160",
       "libx264",
       "high",
       "12",
       "bt709",
       "tv",
       "ultrafast"},
      {{"--fit", "3840x2160", "--crf", "20"},
       "a.mp4",
       "yuv420p",
       "3840x2160",
       "libx264",
       "high",
       "20",
       "bt709",
       "tv",
       "ultrafast"},
      {{"--quality", "archive"},
       "a.mp4",
       "yuv444p",
       "640x480",
       "libx264",
       "high444",
       "10",
       "smpte170m",
       "tv"},
      {{"--quality", "archive", "--size", "320x240", "--fit", "1280x720"},
       "a.mp4",
       "yuv444p",
       "1280x720",
       "libx264",
       "high444",
       "10",
       "bt709",
       "tv"},
      {{"--quality", "lossless"}, "a.mkv", "rgb24", "640x480", "ffv1", "", "", "rgb", "pc", ""},
      {{"--quality", "lossless"}, "a.mp4", "rgb24", "640x480", "libx264rgb", "", "", "rgb", "pc"},
  };
  for (const Case& c : cases) {
    const ParsedCaptureOptions parsed = ParseCaptureOptions(c.args);
    ASSERT_EQ(parsed.Error, std::nullopt);
    const std::vector<std::string> args = EncodeArguments(parsed.Options, c.temp);
    SCOPED_TRACE(c.codec + " " + c.size);
    EXPECT_EQ(args.back(), c.temp);
    EXPECT_EQ(After(args, "-s"), c.size);
    EXPECT_EQ(After(args, "-c:v"), c.codec);
    EXPECT_EQ(After(args, "-profile:v"), c.profile);
    EXPECT_EQ(After(args, "-crf"), c.crf);
    EXPECT_EQ(After(args, "-preset"), c.preset);
    // Upload's own tools; the other qualities take their preset's.
    EXPECT_EQ(After(args, "-x264-params").empty(), c.preset != "ultrafast");
    EXPECT_EQ(After(args, "-colorspace"), c.matrix);
    EXPECT_EQ(After(args, "-color_range"), c.range);
    EXPECT_EQ(After(args, "-threads"), "0");
    // The frames come as the layout makes them, whole.
    const VideoFrameLayout layout = VideoLayoutFor(parsed.Options);
    EXPECT_EQ(std::to_string(layout.Picture.Width) + "x" + std::to_string(layout.Picture.Height),
              c.size);
    const std::string input = *(std::find(args.begin(), args.end(), "-pix_fmt") + 1);
    EXPECT_EQ(input, c.input);
    if (c.codec == "libx264rgb") {
      EXPECT_EQ(After(args, "-qp"), "0");
    }
  }

  // The sound is encoded by an ffmpeg of its own while the frames are made: AAC beside an
  // .mp4 (192 kb/s for upload, 320 for the rest), FLAC beside an .mkv; the mux only copies.
  const CaptureOptions upload = ParseCaptureOptions({}).Options;
  const CaptureOptions archive = ParseCaptureOptions({"--quality", "archive"}).Options;
  EXPECT_EQ(AudioTempPath("out.MP4"), "out.MP4.audio.m4a");
  EXPECT_EQ(AudioTempPath("out.mkv"), "out.mkv.audio.mka");
  const std::vector<std::string> aac = AudioEncodeArguments(upload, "out.mp4.audio.m4a");
  EXPECT_EQ(After(aac, "-f"), "s16le");
  EXPECT_EQ(After(aac, "-i"), "pipe:0");
  EXPECT_EQ(After(aac, "-c:a"), "aac");
  EXPECT_EQ(After(aac, "-b:a"), "192k");
  EXPECT_EQ(After(AudioEncodeArguments(archive, "a.m4a"), "-b:a"), "320k");
  EXPECT_EQ(After(AudioEncodeArguments(upload, "out.mkv.audio.mka"), "-c:a"), "flac");
  const std::vector<std::string> mp4 = MuxArguments("v.mp4", "a.m4a", "out.MP4");
  EXPECT_EQ(After(mp4, "-movflags"), "+faststart");
  EXPECT_EQ(After(mp4, "-c"), "copy");
  EXPECT_EQ(mp4.back(), "out.MP4");
  const std::vector<std::string> mkv = MuxArguments("v.mkv", "a.mka", "out.mkv");
  EXPECT_EQ(After(mkv, "-c"), "copy");
  EXPECT_EQ(After(mkv, "-movflags"), "");
}

}  // namespace
}  // namespace ket
