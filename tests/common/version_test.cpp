// The version every program prints and the folders a data file is searched in.
#include "common/version.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace ket {
namespace {

namespace fs = std::filesystem;

// The version is the one project() declares, still below 1.0. (Read as text: std::regex
// trips GCC's uninitialised-use warning in the sanitizer build.)
TEST(Version, IsTheProjectsDottedVersion) {
  std::ifstream in(std::string(KET_SOURCE_DIR) + "/CMakeLists.txt");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string key = "project(ket VERSION ";
  const size_t at = text.find(key);
  ASSERT_NE(at, std::string::npos);
  const size_t from = at + key.size();
  EXPECT_EQ(KetVersion(), text.substr(from, text.find(' ', from) - from));
  EXPECT_EQ(KetVersion().substr(0, 2), "0.");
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

// A show's music: its installed data folder, then beside the program (its build tree), then
// the working directory, each found before the one before it. The files are made for the
// case under a name of its own and removed again.
TEST_F(DataFiles, AShowsDataBesideItsProgramAndInItsOwnDataFolder) {
  const std::string show = "version-test-show-" + std::to_string(::getpid());
  const std::string name = show + ".it";
  const std::vector<fs::path> folders = ShowDataFolders(show);
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0], fs::path("."));
  EXPECT_EQ(fs::weakly_canonical(folders[1]),
            fs::weakly_canonical(fs::path(KET_BINARY_DIR) / "bin"));
  EXPECT_EQ(fs::weakly_canonical(folders[2]),
            fs::weakly_canonical(fs::path(KET_BINARY_DIR) / "share" / show));
  EXPECT_TRUE(FindShowDataFile(name, show).empty());
  EXPECT_EQ(ShowDataFoldersShown(show),
            "the working directory, " + folders[1].string() + " and " + folders[2].string());

  fs::create_directories(folders[2]);
  std::ofstream(folders[2] / name) << "installed";
  EXPECT_EQ(FindShowDataFile(name, show), folders[2] / name);
  // ket's own search does not look in a show's folders.
  EXPECT_TRUE(FindDataFile(name).empty());
  std::ofstream(folders[1] / name) << "beside";
  EXPECT_EQ(FindShowDataFile(name, show), folders[1] / name);
  std::ofstream(name) << "local";
  EXPECT_EQ(FindShowDataFile(name, show), fs::path(name));

  fs::remove(folders[1] / name);
  fs::remove_all(folders[2]);
}

}  // namespace
}  // namespace ket
