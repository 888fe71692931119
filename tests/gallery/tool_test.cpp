// ket-gallery as a user runs it: the contact sheet comes out the same on every run and
// matches docs/gallery.png; bad arguments, unwritable paths and a missing display give one
// clear line and a non-zero status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kTool = std::string(KET_BINARY_DIR) + "/bin/ket-gallery";

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Width and height from a PNG's IHDR chunk (big-endian words at bytes 16 and 20).
std::pair<uint32_t, uint32_t> PngSize(const std::vector<uint8_t>& png) {
  auto word = [&](size_t at) {
    return static_cast<uint32_t>(png[at]) << 24 | static_cast<uint32_t>(png[at + 1]) << 16 |
           static_cast<uint32_t>(png[at + 2]) << 8 | png[at + 3];
  };
  if (png.size() < 24) return {0, 0};
  return {word(16), word(20)};
}

struct ToolRun {
  int status;
  std::string error;
};

class GalleryTool : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = fs::path(KET_BINARY_DIR) / "scratch" / "gallery_tool";
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
  }

  // `environment` goes before the command (e.g. "env -u DISPLAY").
  ToolRun Invoke(const std::string& arguments, const std::string& environment = "") const {
    const fs::path log = scratch_ / "stderr.txt";
    const std::string command =
        environment + " " + kTool + " " + arguments + " 2> " + log.string() + " < /dev/null";
    const int raw = std::system(command.c_str());
    const std::vector<uint8_t> bytes = ReadBytes(log);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(bytes.begin(), bytes.end())};
  }

  fs::path scratch_;
};

TEST_F(GalleryTool, SheetIsTheSameOnEveryRunAndMatchesTheCheckedInOne) {
  const fs::path a = scratch_ / "a.png", b = scratch_ / "b.png";
  for (const fs::path& path : {a, b}) {
    const ToolRun run = Invoke("--sheet " + path.string());
    ASSERT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(run.error, "");
  }
  const std::vector<uint8_t> first = ReadBytes(a);
  EXPECT_EQ(PngSize(first), std::make_pair(1320u, 812u));
  EXPECT_EQ(ReadBytes(b), first);
  EXPECT_EQ(first, ReadBytes(fs::path(KET_SOURCE_DIR) / "docs" / "gallery.png"))
      << "docs/gallery.png is not what the tool makes: rebuild target regenerate-gallery";
}

TEST_F(GalleryTool, SizeAndTimeChooseTheSheet) {
  const fs::path big = scratch_ / "big.png", early = scratch_ / "early.png";
  ASSERT_EQ(Invoke("--size 640x480 --time 500 --sheet " + big.string()).status, 0);
  ASSERT_EQ(Invoke("--sheet " + early.string() + " --time 500").status, 0);
  EXPECT_EQ(PngSize(ReadBytes(big)), std::make_pair(2600u, 1532u));
  EXPECT_NE(ReadBytes(early), ReadBytes(fs::path(KET_SOURCE_DIR) / "docs" / "gallery.png"));
}

TEST_F(GalleryTool, FailuresGiveOneClearLine) {
  const std::string out = (scratch_ / "x.png").string();
  struct Case {
    std::string arguments;
    std::string environment;
    int status;
    std::string error;
  };
  const std::string usage =
      "usage: ket-gallery [--sheet OUT.png] [--size 320x240|640x480] [--time MS]";
  const std::vector<Case> cases = {
      {"--bogus", "", 2, "ket-gallery: unknown option '--bogus'; " + usage + "\n"},
      {"--sheet", "", 2, "ket-gallery: option '--sheet' needs a value; " + usage + "\n"},
      {"--sheet " + out + " --size 800x600", "", 2,
       "ket-gallery: bad size '800x600': expected 320x240 or 640x480\n"},
      {"--sheet " + out + " --time -5", "", 2,
       "ket-gallery: bad time '-5': expected milliseconds from 0 to 86400000\n"},
      {"--sheet " + out + " --time 12ms", "", 2,
       "ket-gallery: bad time '12ms': expected milliseconds from 0 to 86400000\n"},
      {"--sheet " + out + " --time 86400001", "", 2,
       "ket-gallery: bad time '86400001': expected milliseconds from 0 to 86400000\n"},
      {"--sheet " + scratch_.string() + "/no-such-dir/x.png", "", 1,
       "ket-gallery: cannot write '" + scratch_.string() + "/no-such-dir/x.png'\n"},
      {"--sheet " + scratch_.string(), "", 1,
       "ket-gallery: cannot write '" + scratch_.string() + "'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = Invoke(c.arguments, c.environment);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.error, c.error);
  }
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(GalleryTool, LiveModeWithoutADisplaySaysSoInOneLine) {
  const ToolRun run = Invoke("", "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11");
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.error.rfind("ket-gallery: cannot open a window (no display?): ", 0), 0u)
      << run.error;
  EXPECT_EQ(std::count(run.error.begin(), run.error.end(), '\n'), 1) << run.error;
}

}  // namespace
