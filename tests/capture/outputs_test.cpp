// Every file a program writes may name folders that do not exist yet: ket-capture's single
// --at picture and --video, ket-gallery's --sheet and ket-picture's outputs each make them,
// as --out DIR always did.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "capture_support.h"
#include "doubles/tiny_module.h"

namespace ket {
namespace {

TEST(FileOutputs, EveryFileOutputMakesTheFoldersItNames) {
  testing::ScratchDir dir("file-outputs");
  ASSERT_TRUE(testing::WriteFile(dir / "short.it", testing::MakeTinyModule(13, 4, 3, 125)));
  const std::string capture = testing::Quote(testing::BinaryPath("ket-capture")) +
                              " --module short.it --size 320x240 --fps 25 --quiet ";
  struct Case {
    std::string command;
    const char* output;  // relative to the scratch folder, under folders made for it
  };
  const Case cases[] = {
      {capture + "--at 1:0 --out new/x.png", "new/x.png"},
      {capture + "--video new/deeper/x.mp4", "new/deeper/x.mp4"},
      {testing::Quote(testing::BinaryPath("ket-gallery")) + " --sheet sheets/s.png",
       "sheets/s.png"},
      {testing::Quote(testing::BinaryPath("ket-picture")) + " encode new/x.png m1v/x.m1v",
       "m1v/x.m1v"},
      {testing::Quote(testing::BinaryPath("ket-picture")) + " decode m1v/x.m1v png/a/b/x.png",
       "png/a/b/x.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const testing::RunResult r = testing::RunIn(dir.Path().string(), c.command);
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(dir / c.output, error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_GT(bytes, 0u);
  }
}

}  // namespace
}  // namespace ket
