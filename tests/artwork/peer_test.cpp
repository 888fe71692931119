// An independent decoder reads every checked-in picture: ffmpeg decodes each stream to
// YCbCr planes, which a plain floating-point full-range conversion turns into RGB; that
// picture must be close to our decoder's (the two inverse transforms and colour
// conversions differ by rounding only). And `ket-picture decode` writes exactly our
// decoder's pixels.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "artwork_files.h"
#include "picture/picture.h"

namespace ket {
namespace {

namespace fs = std::filesystem;

// Checks our picture decoder from outside. In one test ffmpeg turns each checked-in stream into a
// raw file of planes, ConvertPlanes and Rgb make packed pixels of it, and the PSNR against
// OurDecode must pass a threshold. The other test runs the command-line tool on the same streams
// and demands exact equality with OurDecode. Both use one set of scratch file names for all
// pictures, so an iteration has to finish with its files before the next overwrites them.
constexpr int32_t kWidth = 320, kHeight = 240;

class ArtworkPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once, so scratch_ stays empty and the test body doesn't
    // run. As this is the shared fixture, a machine without ffmpeg skips the tool's test as well.
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not found";
    scratch_ = testing::ScratchDirectory("artwork_peer");
  }

  std::string Path(const std::string& name) const { return (scratch_ / name).string(); }

  fs::path scratch_;
};

std::vector<uint32_t> OurDecode(const std::vector<uint8_t>& stream) {
  return testing::Decode(stream, kWidth, kHeight);
}

uint32_t Rgb(double r, double g, double b) {
  auto channel = [](double v) {
    // Rounding comes first, then the clamp, then the cast: a slightly negative sum such as -3.2
    // becomes 0, where a direct cast would wrap and spill into the neighbouring channels. The
    // bounds are long because std::lround returns long and std::clamp takes a single type.
    return static_cast<uint32_t>(std::clamp(std::lround(v), 0l, 255l));
  };
  return channel(r) << 16 | channel(g) << 8 | channel(b);
}

// Full-range BT.601, chroma of each 2 x 2 square shared by its four pixels.
std::vector<uint32_t> ConvertPlanes(const std::vector<uint8_t>& yuv) {
  const size_t lumaSize = static_cast<size_t>(kWidth * kHeight);
  std::vector<uint32_t> picture(lumaSize);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      // The chroma planes are 160 wide, so x = 5, y = 3 gives 1 * 160 + 2 = 162, the same sample
      // as x = 4, y = 2.
      const size_t c = static_cast<size_t>((y / 2) * (kWidth / 2) + x / 2);
      const double luma = yuv[static_cast<size_t>(y * kWidth + x)];
      const double cb = yuv[lumaSize + c] - 128.0;
      // Cb takes a quarter of the luma size, so Cr begins at 76,800 * 5 / 4 = 96,000.
      const double cr = yuv[lumaSize * 5 / 4 + c] - 128.0;
      picture[static_cast<size_t>(y * kWidth + x)] =
          Rgb(luma + 1.402 * cr, luma - 0.344136 * cb - 0.714136 * cr, luma + 1.772 * cb);
    }
  }
  return picture;
}

TEST_F(ArtworkPeer, FfmpegDecodesEveryPictureCloseToOurDecoder) {
  for (int n = 1; n <= kArtworkCount; ++n) {
    SCOPED_TRACE(testing::PicturePath(n));
    const std::vector<uint8_t> stream = testing::ReadBytes(testing::PicturePath(n));
    const std::vector<uint32_t> ours = OurDecode(stream);
    ASSERT_EQ(ours.size(), static_cast<size_t>(kWidth * kHeight));
    // With "-v error" ffmpeg stays silent unless something is wrong, which is what lets the test
    // demand an empty log. "-y" is needed because peer.yuv already exists from the second picture
    // on.
    const std::string command = "ffmpeg -nostdin -v error -y -f mpegvideo -i " +
                                testing::PicturePath(n) +
                                " -f rawvideo -pix_fmt yuv420p -fps_mode passthrough " +
                                Path("peer.yuv") + " > " + Path("ffmpeg.log") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<uint8_t> log = testing::ReadBytes(Path("ffmpeg.log"));
    EXPECT_TRUE(log.empty()) << std::string(log.begin(), log.end());
    const std::vector<uint8_t> yuv = testing::ReadBytes(Path("peer.yuv"));
    // Exactly one picture of 320 x 240 in 4:2:0.
    ASSERT_EQ(yuv.size(), static_cast<size_t>(kWidth * kHeight * 3 / 2));
    // ConvertPlanes indexes without bounds checks and relies on the size assertion just above.
    EXPECT_GT(testing::Psnr(ConvertPlanes(yuv), ours), 45.0);
  }
}

TEST_F(ArtworkPeer, KetPictureDecodeWritesOurDecodersPixels) {
  const std::string tool = std::string(KET_BINARY_DIR) + "/bin/ket-picture";
  for (int n = 1; n <= kArtworkCount; ++n) {
    SCOPED_TRACE(testing::PicturePath(n));
    const std::string png = Path("decoded.png");
    const std::string command = tool + " decode " + testing::PicturePath(n) + " " + png;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    int width = 0, height = 0, channels = 0;
    // The final 3 asks stb_image for three bytes a pixel whatever the PNG holds, which the 3 * k
    // stepping below depends on. The deleter frees the pixels even when an assertion leaves the
    // test early.
    std::unique_ptr<stbi_uc, void (*)(void*)> rgb(
        stbi_load(png.c_str(), &width, &height, &channels, 3), stbi_image_free);
    ASSERT_NE(rgb, nullptr);
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    std::vector<uint32_t> written(static_cast<size_t>(kWidth * kHeight));
    for (size_t k = 0; k < written.size(); ++k) {
      const stbi_uc* p = rgb.get() + 3 * k;
      written[k] = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
    EXPECT_EQ(written, OurDecode(testing::ReadBytes(testing::PicturePath(n))));
  }
}

}  // namespace
}  // namespace ket
