// Whole files in and out: what is read and written is exact, and every failure names the
// path and the system's reason. PNG files too.
#include "common/files.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/png.h"

namespace ket {
namespace {

namespace fs = std::filesystem;

// Checks the file helpers against the real file system. Each fixture test gets an empty scratch
// folder under the system's temporary directory, named by process id, and Path() builds names
// inside it. The helpers return an optional message where nullopt means success, so tests compare
// with nullopt or with the full error text. PNG output is checked by decoding it with stb_image
// and by comparing raw bytes through ReadBinaryFile. The extension check judges names only and
// needs no folder.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = fs::temp_directory_path() / ("ket-files-test-" + std::to_string(::getpid()));
    // A run that died early may have left this folder behind, and process ids are reused. Old
    // files would break the tests that expect a path to be absent.
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
  }
  void TearDown() override { fs::remove_all(scratch_); }
  std::string Path(const std::string& name) const { return (scratch_ / name).string(); }
  fs::path scratch_;
};

TEST_F(Files, WritesAndReadsExactly) {
  std::vector<uint8_t> bytes(200000);
  // k * 7 alone repeats every 256 bytes; adding k / 256 shifts each block by one, so byte 0 is 0
  // and byte 256 is 1. A lost or repeated 256-byte block therefore shows up as a difference.
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(k * 7 + k / 256);
  for (const std::vector<uint8_t>& content : {std::vector<uint8_t>{}, bytes}) {
    EXPECT_EQ(WriteBinaryFile(Path("f.bin"), content), std::nullopt);
    std::vector<uint8_t> back = {1, 2, 3};  // replaced, not appended to
    EXPECT_EQ(ReadBinaryFile(Path("f.bin"), back), std::nullopt);
    EXPECT_EQ(back, content);
  }
}

TEST_F(Files, FailuresNameThePathAndTheReason) {
  std::vector<uint8_t> bytes;
  // The temporary stream creates an empty plain file and closes it at once; "file/x" below then
  // has a parent that is not a folder.
  ASSERT_TRUE(std::ofstream(Path("file")).good());
  struct Case {
    std::optional<std::string> got;
    std::string expected;
  };
  // The helpers run while this array is being built, in order from the top; the loop only
  // compares. /dev/full opens normally and refuses the data, so that case covers an error that
  // appears only once bytes are written or flushed.
  const Case cases[] = {
      {ReadBinaryFile(Path("absent"), bytes),
       "cannot read '" + Path("absent") + "': No such file or directory"},
      {ReadBinaryFile(scratch_.string(), bytes),
       "cannot read '" + scratch_.string() + "': Is a directory"},
      {WriteBinaryFile(Path("file/x"), bytes),
       "cannot create the folder '" + Path("file") + "': Not a directory"},
      {WriteBinaryFile(scratch_.string(), bytes),
       "cannot write '" + scratch_.string() + "': Is a directory"},
      {WriteBinaryFile("/dev/full", std::vector<uint8_t>(10, 1)),
       "cannot write '/dev/full': No space left on device"},
      {ReadBinaryFile(Path("line\nbreak"), bytes),
       "cannot read '" + Path("line\\x0Abreak") + "': No such file or directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST_F(Files, FoldersAreMadeWithTheirParents) {
  EXPECT_EQ(MakeFolders(Path("a/b/c")), std::nullopt);
  EXPECT_TRUE(fs::is_directory(Path("a/b/c")));
  EXPECT_EQ(MakeFolders(Path("a/b/c")), std::nullopt);  // already there
  ASSERT_TRUE(std::ofstream(Path("file")).good());
  EXPECT_EQ(MakeFolders(Path("file")),
            "cannot create the folder '" + Path("file") + "': Not a directory");
  // The message names the whole folder asked for, although it is "file" that blocks it.
  EXPECT_EQ(MakeFolders(Path("file/sub")),
            "cannot create the folder '" + Path("file/sub") + "': Not a directory");
}

// A file may name folders that are not there yet: they are made, whatever the path's shape.
TEST_F(Files, WritingAFileMakesTheFoldersItNeeds) {
  // Resolved against the working directory, outside the scratch folder, so TearDown does not
  // remove it. The process id keeps parallel runs apart.
  const std::string relative = "ket-files-test-relative-" + std::to_string(::getpid());
  struct Case {
    std::string file;
    std::string folder;  // the folder that must exist afterwards
  };
  // Order matters: "a/b/y.bin" relies on the case before it having made a/b. For "dots/../up.bin"
  // the folder dots must exist, because the system walks through it before going back up.
  const Case cases[] = {
      {Path("new/x.bin"), Path("new")},
      {Path("a/b/c/x.bin"), Path("a/b/c")},
      {Path("a/b/y.bin"), Path("a/b")},  // some of them there already
      {Path("dots/../up.bin"), Path("dots")},
      {Path("top.bin"), scratch_.string()},  // nothing to make
      {relative + "/r.bin", relative},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(WriteBinaryFile(c.file, std::vector<uint8_t>{7}), std::nullopt);
    std::vector<uint8_t> back;
    EXPECT_EQ(ReadBinaryFile(c.file, back), std::nullopt);
    EXPECT_EQ(back, std::vector<uint8_t>{7});
    EXPECT_TRUE(fs::is_directory(c.folder));
  }
  fs::remove_all(relative);
  EXPECT_EQ(MakeParentFolders("plain.bin"), std::nullopt);
  EXPECT_EQ(MakeParentFolders("/plain.bin"), std::nullopt);
  EXPECT_FALSE(fs::exists("plain.bin"));
}

// Paths are UTF-8 text: a folder named outside ASCII round-trips through every helper.
TEST_F(Files, PathsAreUtf8Text) {
  // A hex escape swallows every hex digit that follows, so each one here ends at a backslash, a
  // space or the slash.
  const std::string name = Path("Mes Programmes \xC3\xA9 \xC3\xBC \xE6\x97\xA5\xE6\x9C\xAC/f.bin");
  EXPECT_EQ(WriteBinaryFile(name, std::vector<uint8_t>{1, 2}), std::nullopt);
  EXPECT_EQ(PathText(FilePath(name)), name);
  std::FILE* file = OpenFile(name, "rb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_TRUE(RemoveFile(name));
  EXPECT_FALSE(RemoveFile(name));
  EXPECT_EQ(OpenFile(name, "rb"), nullptr);
}

TEST(FileExtensions, OnlyTheNamedFormatOrNone) {
  struct Case {
    std::string path;
    std::optional<std::string> error;  // nothing when the name is accepted
  };
  // Only the last extension counts, in either case: "x.png.gz" is judged by ".gz".
  const Case cases[] = {
      {"x.png", std::nullopt},
      {"dir.d/X.PNG", std::nullopt},
      {"x", std::nullopt},
      {"dir.png/x", std::nullopt},
      {"x.jpg", "'x.jpg' is not a PNG file name (use .png or .apng)"},
      {"x.png.gz", "'x.png.gz' is not a PNG file name (use .png or .apng)"},
      // A name typed with a line break still gives one line.
      {"a\nb.jpg", "'a\\x0Ab.jpg' is not a PNG file name (use .png or .apng)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtensionError(c.path, "a PNG", {".png", ".apng"}), c.error);
  }
}

// Three by two pixels, every byte different, read back by an independent decoder.
TEST_F(Files, PngHoldsThePixelsAndTheSameBytesEveryTime) {
  std::vector<uint8_t> rgb(3 * 2 * 3);
  // The 18 values run from 17 to 17 + 13 * 17 = 238 without wrapping, so a swapped channel, column
  // or row cannot go unnoticed.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(17 + 13 * i);
  ASSERT_EQ(WritePng(Path("a.png"), 3, 2, rgb), std::nullopt);
  ASSERT_EQ(WritePng(Path("b.png"), 3, 2, rgb), std::nullopt);

  int width = 0, height = 0, channels = 0;
  // The last argument asks for three channels out, while channels receives the number stored in
  // the file. The deleter frees the pixels even when an assertion leaves the test early.
  const std::unique_ptr<stbi_uc, void (*)(void*)> back(
      stbi_load(Path("a.png").c_str(), &width, &height, &channels, 3), stbi_image_free);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(channels, 3);
  EXPECT_EQ(std::vector<uint8_t>(back.get(), back.get() + rgb.size()), rgb);

  std::vector<uint8_t> a, b;
  ASSERT_EQ(ReadBinaryFile(Path("a.png"), a), std::nullopt);
  ASSERT_EQ(ReadBinaryFile(Path("b.png"), b), std::nullopt);
  EXPECT_EQ(a, b);
}

TEST_F(Files, PngFailuresSayWhy) {
  // Twelve bytes fill 2x2, so the first case can fail only on its path; 3x2 would need 18. For 0x0
  // the empty data does match the size, yet it is still refused.
  const std::vector<uint8_t> rgb(2 * 2 * 3, 0x80);
  EXPECT_EQ(WritePng(scratch_.string(), 2, 2, rgb),
            "cannot write '" + scratch_.string() + "': Is a directory");
  // Pixels that do not fill the picture are refused, never read past their end.
  EXPECT_EQ(WritePng(Path("short.png"), 3, 2, rgb),
            "cannot code '" + Path("short.png") + "' as PNG: the pixels are not 3x2");
  EXPECT_EQ(WritePng(Path("empty.png"), 0, 0, {}),
            "cannot code '" + Path("empty.png") + "' as PNG: the pixels are not 0x0");
  EXPECT_FALSE(fs::exists(Path("short.png")));
}

}  // namespace
}  // namespace ket
