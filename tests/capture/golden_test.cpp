// Golden frames: ket-capture --at renders the real show (vorn.it, the embedded pictures, the
// glow field) at chosen music positions in both sizes, and each PNG's hash must match the
// checked-in list. A change in any frame shows here; after looking at the new frames,
// accept them with
//   KET_UPDATE_GOLDEN=1 build/bin/test_show_golden
// which rewrites tests/capture/golden_frames.txt (review its diff like code).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "capture_support.h"

namespace ket {
namespace {

// Order 0 with the title fade, order 1 in both halves (the decaying glow and the two
// cards), order 2 with the map mixed in, order 6 with a fade, order 11 late in the song.
constexpr const char* kPositions[] = {"0:40", "1:20", "1:40", "2:30", "6:46", "11:100"};
constexpr const char* kSizes[] = {"320x240", "640x480"};

std::string GoldenPath() {
  return std::string(KET_SOURCE_DIR) + "/tests/capture/golden_frames.txt";
}

std::map<std::string, std::string> ReadGolden() {
  std::map<std::string, std::string> golden;
  std::ifstream in(GoldenPath());
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string size, position, hash;
    if (fields >> size >> position >> hash) golden[size + " " + position] = hash;
  }
  return golden;
}

TEST(GoldenFrames, MatchTheCheckedInHashes) {
  testing::ScratchDir dir("golden");
  std::map<std::string, std::string> actual;
  for (const char* size : kSizes) {
    std::string command = testing::Quote(testing::BinaryPath("ket-capture")) + " --module " +
                          testing::Quote(std::string(KET_SOURCE_DIR) + "/assets/vorn.it") +
                          " --size " + size + " --out " + size + " --quiet";
    for (const char* at : kPositions) command += std::string(" --at ") + at;
    const testing::RunResult r = testing::RunIn(dir.Path().string(), command);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    for (std::string at : kPositions) {
      const std::string file = "frame-" + at.replace(at.find(':'), 1, "-") + ".png";
      actual[std::string(size) + " " + std::string(at).replace(at.find('-'), 1, ":")] =
          testing::HashFile(dir / (std::string(size) + "/" + file));
    }
  }

  const char* update = std::getenv("KET_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream out(GoldenPath());
    out << "# size order:row FNV-1a-64 of ket-capture's PNG; see tests/capture/golden_test.cpp\n";
    for (const auto& [key, hash] : actual) out << key << " " << hash << "\n";
    GTEST_SKIP() << "rewrote " << GoldenPath();
  }

  const std::map<std::string, std::string> golden = ReadGolden();
  bool same = true;
  for (const auto& [key, hash] : actual) {
    const auto it = golden.find(key);
    const bool match = it != golden.end() && it->second == hash;
    EXPECT_TRUE(match) << key << ": " << hash << " instead of "
                       << (it == golden.end() ? std::string("(none)") : it->second);
    same = same && match;
  }
  if (!same) {
    // Keep the frames for review: copy them next to the build tree.
    const std::string keep = std::string(KET_BINARY_DIR) + "/golden-frames";
    std::filesystem::remove_all(keep);
    std::filesystem::copy(dir.Path(), keep, std::filesystem::copy_options::recursive);
    ADD_FAILURE() << "the new frames are in " << keep
                  << "; if they are right, accept them with KET_UPDATE_GOLDEN=1 " << KET_BINARY_DIR
                  << "/bin/test_show_golden";
  }
}

}  // namespace
}  // namespace ket
