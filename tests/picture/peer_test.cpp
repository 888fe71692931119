// ffmpeg as an independent MPEG-1 implementation. Its decoded YCbCr goes through our own
// colour conversion, so that only the two inverse DCTs (ffmpeg's and ours) differ, and
// those may disagree by one here and there: within 3 per channel and 50 dB overall.
// The noise pictures keep to 48..207 so that no reconstructed sample leaves 0..255: ffmpeg
// clamps every sample to that range, while our decoder feeds unclamped samples to the
// colour conversion and clamps only the final channels, so beyond it the two differ by
// design rather than by transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "picture/decoder_parts.h"
#include "picture/encoder.h"
#include "picture/picture.h"
#include "tool_run.h"

namespace ket {
namespace {

using testing::Picture;
using testing::ReadBytes;
using testing::ReadText;
using testing::WriteBytes;

constexpr int32_t kWidth = 320, kHeight = 240;

class FfmpegPeer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { scratch_ = testing::ScratchDirectory("picture_peer"); }

  void SetUp() override {
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not found";
  }

  static std::string Path(const std::string& name) { return (scratch_ / name).string(); }

  static void Run(const std::string& arguments) {
    const std::string log = Path("ffmpeg.log");
    const std::string command = "ffmpeg -nostdin -v error -y " + arguments + " > " + log + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << ReadText(log);
  }

  // ffmpeg's intra-only encoding of an RGB picture, full-range 4:2:0.
  static std::vector<uint8_t> FfmpegEncode(const Picture& picture, int32_t quantizerScale,
                                           bool slicePerRow) {
    std::vector<uint8_t> rgb;
    for (const uint32_t pixel : picture) {
      rgb.insert(rgb.end(), {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                             static_cast<uint8_t>(pixel)});
    }
    WriteBytes(Path("in.rgb"), rgb);
    Run("-f rawvideo -pix_fmt rgb24 -s 320x240 -i " + Path("in.rgb") +
        " -vf scale=out_range=full:out_color_matrix=bt601,format=yuv420p -c:v mpeg1video"
        " -qscale:v " +
        std::to_string(quantizerScale) + " -threads 1 " + (slicePerRow ? "-slices 15 " : "") +
        "-frames:v 1 -f mpeg1video " + Path("ffmpeg.m1v"));
    return ReadBytes(Path("ffmpeg.m1v"));
  }

  // ffmpeg's decode of a stream, as raw planes through our colour conversion.
  static Picture FfmpegDecode(const std::vector<uint8_t>& stream) {
    WriteBytes(Path("peer.m1v"), stream);
    Run("-f mpegvideo -i " + Path("peer.m1v") +
        " -f rawvideo -pix_fmt yuv420p -fps_mode passthrough " + Path("peer.yuv"));
    const std::vector<uint8_t> yuv = ReadBytes(Path("peer.yuv"));
    const size_t lumaSize = static_cast<size_t>(kWidth * kHeight);
    if (yuv.size() != lumaSize * 3 / 2) {
      ADD_FAILURE() << "ffmpeg gave " << yuv.size() << " bytes for one picture";
      return {};
    }
    return ConvertPlanes(yuv.data(), yuv.data() + lumaSize, yuv.data() + lumaSize * 5 / 4);
  }

  // Our conversion, one macroblock at a time, on samples centred the way the decoder
  // leaves them.
  static Picture ConvertPlanes(const uint8_t* y, const uint8_t* cb, const uint8_t* cr) {
    BuildColourTables();
    Picture picture(static_cast<size_t>(kWidth * kHeight));
    auto& buffer = Decoder.MacroblockBuffer;
    for (int32_t mbY = 0; mbY < kHeight / 16; ++mbY) {
      for (int32_t mbX = 0; mbX < kWidth / 16; ++mbX) {
        for (int32_t r = 0; r < 16; ++r) {
          for (int32_t c = 0; c < 16; ++c) {
            buffer[static_cast<size_t>(16 * r + c)] =
                y[(mbY * 16 + r) * kWidth + mbX * 16 + c] - 128;
          }
        }
        for (int32_t r = 0; r < 8; ++r) {
          for (int32_t c = 0; c < 8; ++c) {
            const int32_t at = (mbY * 8 + r) * (kWidth / 2) + mbX * 8 + c;
            buffer[static_cast<size_t>(256 + 8 * r + c)] = cb[at] - 128;
            buffer[static_cast<size_t>(320 + 8 * r + c)] = cr[at] - 128;
          }
        }
        ConvertMacroblock();
        for (int32_t r = 0; r < 16; ++r) {
          for (int32_t c = 0; c < 16; ++c) {
            picture[static_cast<size_t>((mbY * 16 + r) * kWidth + mbX * 16 + c)] =
                static_cast<uint32_t>(buffer[static_cast<size_t>(16 * r + c)]);
          }
        }
      }
    }
    return picture;
  }

  static int32_t SliceCount(const std::vector<uint8_t>& stream) {
    int32_t count = 0;
    for (size_t k = 0; k + 3 < stream.size(); ++k) {
      if (stream[k] == 0 && stream[k + 1] == 0 && stream[k + 2] == 1 && stream[k + 3] >= 0x01 &&
          stream[k + 3] <= 0xAF) {
        ++count;
      }
    }
    return count;
  }

  static void ExpectClose(const Picture& ours, const Picture& theirs) {
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_LE(testing::MaxChannelDifference(ours, theirs), 3);
    EXPECT_GE(testing::Psnr(ours, theirs), 50.0);
  }

  static std::filesystem::path scratch_;
};

std::filesystem::path FfmpegPeer::scratch_;

TEST_F(FfmpegPeer, OurDecoderReadsFfmpegIntraPictures) {
  const std::vector<std::pair<std::string, Picture>> sources = {
      {"natural", testing::NaturalImage(kWidth, kHeight, 21)},
      {"noise", testing::NoiseImage(kWidth, kHeight, 22, false, 48, 207)},
  };
  for (const auto& [name, source] : sources) {
    for (const bool slicePerRow : {false, true}) {
      for (const int32_t scale : {1, 2, 4, 8, 16}) {
        SCOPED_TRACE(name + " scale " + std::to_string(scale) + (slicePerRow ? " per row" : ""));
        const std::vector<uint8_t> stream = FfmpegEncode(source, scale, slicePerRow);
        ASSERT_FALSE(stream.empty());
        EXPECT_EQ(SliceCount(stream), slicePerRow ? 15 : 1);
        const Picture ours = testing::Decode(stream, kWidth, kHeight);
        EXPECT_EQ(DecodedMacroblocks(), 300);
        ExpectClose(ours, FfmpegDecode(stream));
      }
    }
  }
}

TEST_F(FfmpegPeer, FfmpegReadsOurStreams) {
  const Picture natural = testing::NaturalImage(kWidth, kHeight, 31);
  const Picture noise = testing::NoiseImage(kWidth, kHeight, 32, false, 48, 207);
  for (const Picture* source : {&natural, &noise}) {
    for (const bool slicePerRow : {false, true}) {
      for (const int32_t scale : {1, 4, 12, 31}) {
        SCOPED_TRACE(std::string(source == &natural ? "natural" : "noise") + " scale " +
                     std::to_string(scale) + (slicePerRow ? " per row" : ""));
        const std::vector<uint8_t> stream =
            testing::Encode(*source, kWidth, kHeight, scale, slicePerRow);
        const Picture ours = testing::Decode(stream, kWidth, kHeight);
        ASSERT_EQ(DecodedMacroblocks(), 300);
        const Picture theirs = FfmpegDecode(stream);
        ExpectClose(ours, theirs);
        if (source == &natural && scale == 4) {
          EXPECT_GE(testing::Psnr(theirs, natural), 35.0);
          EXPECT_GE(testing::Psnr(ours, natural), 35.0);
        }
      }
    }
  }
}

// ffmpeg's own path end to end: its test pattern coded the ordinary (studio-range) way,
// against our decode with the limited range. ffmpeg's RGB conversion truncates, up to 3
// below the correctly rounded value, and its transform may differ from ours by one per
// sample, so its RGB is held to 4; its decoded planes through an exact conversion to 3.
TEST_F(FfmpegPeer, LimitedRangeMatchesFfmpegsRgb) {
  for (const bool slicePerRow : {false, true}) {
    SCOPED_TRACE(slicePerRow ? "slice per row" : "one slice");
    Run(std::string("-f lavfi -i testsrc2=size=320x240 -frames:v 1 -c:v mpeg1video -q:v 4 ") +
        (slicePerRow ? "-slices 15 " : "") + "-threads 1 -f mpeg1video " + Path("pattern.m1v"));
    const std::vector<uint8_t> stream = ReadBytes(Path("pattern.m1v"));
    ASSERT_FALSE(stream.empty());
    Run("-f mpegvideo -i " + Path("pattern.m1v") + " -f rawvideo -pix_fmt rgb24 " +
        Path("pattern.rgb"));
    Run("-f mpegvideo -i " + Path("pattern.m1v") + " -f rawvideo -pix_fmt yuv420p " +
        Path("pattern.yuv"));
    const std::vector<uint8_t> rgb = ReadBytes(Path("pattern.rgb"));
    const std::vector<uint8_t> yuv = ReadBytes(Path("pattern.yuv"));
    constexpr size_t kPixels = size_t{kWidth} * kHeight;
    ASSERT_EQ(rgb.size(), kPixels * 3);
    ASSERT_EQ(yuv.size(), kPixels * 3 / 2);
    Picture theirs, exact;
    for (size_t k = 0; k < kPixels; ++k) {
      theirs.push_back(testing::Rgb(rgb[3 * k], rgb[3 * k + 1], rgb[3 * k + 2]));
      const size_t x = k % kWidth, y = k / kWidth;
      const size_t chroma = (y / 2) * (kWidth / 2) + x / 2;
      const double luma = 1.164383 * (yuv[k] - 16.0);
      const double cb = yuv[kPixels + chroma] - 128.0;
      const double cr = yuv[kPixels * 5 / 4 + chroma] - 128.0;
      const auto channel = [](double v) {
        return static_cast<int32_t>(std::lround(std::clamp(v, 0.0, 255.0)));
      };
      exact.push_back(testing::Rgb(channel(luma + 1.596027 * cr),
                                   channel(luma - 0.391762 * cb - 0.812968 * cr),
                                   channel(luma + 2.017232 * cb)));
    }
    uint32_t* decoded =
        DecodePicture(kWidth, kHeight, stream.data(), stream.size(), ColourRange::Limited);
    ASSERT_NE(decoded, nullptr);
    const Picture ours(decoded, decoded + kPixels);
    std::free(decoded);
    EXPECT_EQ(DecodedMacroblocks(), 300);
    EXPECT_LE(testing::MaxChannelDifference(ours, theirs), 4);
    EXPECT_GE(testing::Psnr(ours, theirs), 45.0);
    EXPECT_LE(testing::MaxChannelDifference(ours, exact), 3);
    EXPECT_GE(testing::Psnr(ours, exact), 45.0);
    // The full-range reading of the same stream is visibly different (washed out).
    EXPECT_LT(testing::Psnr(testing::Decode(stream, kWidth, kHeight), theirs), 30.0);
  }
}

// The tool as a user meets it: an ordinary MPEG-1 video made by ffmpeg, decoded with
// --range limited, gives ffmpeg's own picture (its RGB conversion truncates, so within 4),
// where the default full range washes it out.
TEST_F(FfmpegPeer, TheToolsLimitedRangeGivesFfmpegsPicture) {
  Run("-f lavfi -i testsrc2=size=320x240 -frames:v 1 -c:v mpeg1video -q:v 4 -threads 1 "
      "-f mpeg1video " +
      Path("video.m1v"));
  Run("-f mpegvideo -i " + Path("video.m1v") + " -f rawvideo -pix_fmt rgb24 " + Path("theirs.rgb"));
  const std::vector<uint8_t> theirsRgb = ReadBytes(Path("theirs.rgb"));
  ASSERT_EQ(theirsRgb.size(), size_t{kWidth} * kHeight * 3);
  // Our PNGs read back through ffmpeg, which takes PNG's RGB as it is.
  const auto decodeWith = [&](const std::string& range) {
    const std::string png = Path("ours-" + range + ".png");
    const std::string tool = std::string(KET_BINARY_DIR) + "/bin/ket-picture";
    EXPECT_EQ(
        std::system(
            (tool + " decode " + Path("video.m1v") + " " + png + " --range=" + range).c_str()),
        0);
    Run("-i " + png + " -f rawvideo -pix_fmt rgb24 " + Path("ours.rgb"));
    const std::vector<uint8_t> rgb = ReadBytes(Path("ours.rgb"));
    Picture picture;
    for (size_t k = 0; k + 2 < rgb.size(); k += 3) {
      picture.push_back(testing::Rgb(rgb[k], rgb[k + 1], rgb[k + 2]));
    }
    return picture;
  };
  Picture theirs;
  for (size_t k = 0; k + 2 < theirsRgb.size(); k += 3) {
    theirs.push_back(testing::Rgb(theirsRgb[k], theirsRgb[k + 1], theirsRgb[k + 2]));
  }
  const Picture limited = decodeWith("limited");
  ASSERT_EQ(limited.size(), theirs.size());
  EXPECT_LE(testing::MaxChannelDifference(limited, theirs), 4);
  EXPECT_GE(testing::Psnr(limited, theirs), 45.0);
  const Picture full = decodeWith("full");
  ASSERT_EQ(full.size(), theirs.size());
  EXPECT_LT(testing::Psnr(full, theirs), 30.0);
}

}  // namespace
}  // namespace ket
