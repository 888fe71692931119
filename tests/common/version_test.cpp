// The version every program prints and the folders a data file is searched in.
#include "common/version.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

namespace ket {
namespace {

namespace fs = std::filesystem;

TEST(Version, IsTheProjectsDottedVersion) {
  // 0.MINOR.PATCH, each part digits (GCC 12 warns inside std::regex under the sanitizers).
  const std::string version(KetVersion());
  int major = -1, minor = -1, patch = -1, length = 0;
  ASSERT_EQ(std::sscanf(version.c_str(), "%d.%d.%d%n", &major, &minor, &patch, &length), 3)
      << version;
  EXPECT_EQ(static_cast<size_t>(length), version.size()) << version;
  EXPECT_EQ(major, 0);
  EXPECT_GE(minor, 0);
  EXPECT_GE(patch, 0);
  EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
}

// Runs each case in a scratch working directory, so the working-directory entry is ours.
class DataFiles : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    scratch_ = fs::temp_directory_path() / ("ket-version-test-" + std::to_string(::getpid()));
    fs::create_directories(scratch_);
    fs::current_path(scratch_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(scratch_);
  }
  fs::path previous_, scratch_;
};

TEST_F(DataFiles, WorkingDirectoryFirstThenTheFolderBesideTheProgram) {
  const std::vector<fs::path> folders = DataFolders();
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0], fs::path("."));
  // The test program lives in <build>/bin, so its data folder is <build>/share/ket.
  EXPECT_EQ(fs::weakly_canonical(folders[1]),
            fs::weakly_canonical(fs::path(KET_BINARY_DIR) / "share" / "ket"));
  EXPECT_EQ(DataFoldersShown(), "the working directory and " + folders[1].string());
}

TEST_F(DataFiles, FindsTheInstalledMusicAndPrefersTheWorkingDirectory) {
  // The build tree keeps the music where an install puts it.
  const fs::path installed = FindDataFile("vorn.it");
  ASSERT_FALSE(installed.empty());
  EXPECT_EQ(installed.parent_path().filename(), "ket");

  std::ofstream("vorn.it") << "local";
  EXPECT_EQ(FindDataFile("vorn.it"), fs::path("vorn.it"));
}

TEST_F(DataFiles, NamesWithAFolderAreNotSearched) {
  EXPECT_TRUE(FindDataFile("nowhere/vorn.it").empty());
  EXPECT_TRUE(FindDataFile("no-such-file.it").empty());
  fs::create_directory("sub");
  std::ofstream("sub/a.it") << "x";
  EXPECT_EQ(FindDataFile("sub/a.it"), fs::path("sub/a.it"));
  // A folder is not a data file.
  EXPECT_TRUE(FindDataFile("sub").empty());
}

}  // namespace
}  // namespace ket
