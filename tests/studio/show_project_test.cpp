// The studio's show-project pieces: the project file, the guard around a module's calls and
// the compiler's first error lines.
#include "ket-studio/show_project.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

namespace ket {
namespace {

namespace fs = std::filesystem;

TEST(Guarded, CatchesAFaultAndGoesOnGuardingAfterIt) {
  EXPECT_FALSE(Guarded([] {}));
  // A signal is normally blocked while its handler runs, so a guard that jumped out without
  // restoring the mask could survive the first fault and die on the second. Repeating the fault
  // covers that.
  for (int round = 0; round < 3; ++round) {
    const std::optional<std::string> fault = Guarded([] {
      // An address below any mapping, not null, so that the undefined-behaviour checks of a
      // sanitizer build let the store reach the processor.
      volatile uintptr_t address = 16;
      *reinterpret_cast<volatile int*>(address) = 1;
    });
    ASSERT_TRUE(fault);
    EXPECT_EQ(*fault, "SIGSEGV");
  }
  // The result names the signal that arrived, here one sent by a call instead of a faulting
  // instruction.
  EXPECT_EQ(Guarded([] { std::raise(SIGFPE); }), "SIGFPE");
  int ran = 0;
  EXPECT_FALSE(Guarded([&] { ++ran; }));
  EXPECT_EQ(ran, 1);
}

TEST(FirstErrorLines, TheErrorsOrElseTheLastLines) {
  const std::string build =
      "[1/2] Building CXX object scenes.cpp.o\n"
      "scenes.cpp:9:3: error: expected ';'\n"
      "   9 |   x\n"
      "scenes.cpp:12:1: error: 'y' was not declared\n"
      "ninja: build stopped: subcommand failed.\n";
  // The limit counts error lines: 1 drops the second error, while 4 yields just the two there are,
  // without filling up from the source excerpt or ninja's closing line.
  EXPECT_EQ(FirstErrorLines(build, 1), "scenes.cpp:9:3: error: expected ';'");
  EXPECT_EQ(FirstErrorLines(build, 4),
            "scenes.cpp:9:3: error: expected ';'\nscenes.cpp:12:1: error: 'y' was not declared");
  // With no error line, the last two of the three lines come back; the final newline does not
  // count as a further, empty line.
  EXPECT_EQ(FirstErrorLines("a\nb\nc\n", 2), "b\nc");
  EXPECT_EQ(FirstErrorLines("", 2), "");
}

TEST(ShowProject, ReadFromTheProjectOrItsBuildFolder) {
  const fs::path project = fs::path(KET_BINARY_DIR) / "test-scratch" / "show_project";
  // Leftovers of an aborted run would make the first read find a project.
  fs::remove_all(project);
  fs::create_directories(project / "build");
  const auto missing = ReadShowProject(project);
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_NE(std::get<std::string>(missing).find("no show project in"), std::string::npos);
  // The temporary stream closes at the end of the statement, so the text is on disk before it is
  // read.
  std::ofstream(project / "build" / "demo.ket-show")
      << "name=demo\nmodule=/b/demo-module.so\ntarget=demo-module\nbuild=/b\nmusic=/b/demo.it\n"
         "tracks=/p/tracks.txt\n"
         "source=/p/scenes.cpp\nsource=/p/scenes.h\n";
  for (const fs::path& folder : {project, project / "build"}) {
    const auto read = ReadShowProject(folder);
    ASSERT_TRUE(std::holds_alternative<ShowProject>(read)) << std::get<std::string>(read);
    const ShowProject& p = std::get<ShowProject>(read);
    EXPECT_EQ(p.Name, "demo");
    EXPECT_EQ(p.Module, "/b/demo-module.so");
    EXPECT_EQ(p.Target, "demo-module");
    EXPECT_EQ(p.Music, "/b/demo.it");
    EXPECT_EQ(p.Tracks, "/p/tracks.txt");
    // Repeated source keys add up, in file order.
    EXPECT_EQ(p.Sources, (std::vector<std::string>{"/p/scenes.cpp", "/p/scenes.h"}));
  }
  // Opening the stream truncates the file, so module, target and the rest are gone and the read
  // must return a message.
  std::ofstream(project / "build" / "demo.ket-show") << "name=demo\nbuild=/b\n";
  const auto partial = ReadShowProject(project);
  ASSERT_TRUE(std::holds_alternative<std::string>(partial));
  EXPECT_NE(std::get<std::string>(partial).find("lacks"), std::string::npos);
  // The file exists but is plain text, not a loadable library.
  const auto notModule = ShowModule::Load((project / "build" / "demo.ket-show").string());
  EXPECT_TRUE(std::holds_alternative<std::string>(notModule));
  fs::remove_all(project);
}

}  // namespace
}  // namespace ket
