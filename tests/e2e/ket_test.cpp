// The real program ket under a private X session: the start dialog, START, the show on
// screen, Escape; and a short 13-order module with which the show ends by itself.
#include <filesystem>
#include <string>
#include <thread>

#include "e2e/x_session.h"

namespace ket::testing {
namespace {

class KetTest : public XSessionTest {
 protected:
  void StartKet() { StartProgram(KET_PROGRAM); }

  // Pixels of the screenshot that are not black.
  static size_t Lit(const std::vector<uint8_t>& shot) {
    size_t lit = 0;
    for (size_t i = 0; i + 2 < shot.size(); i += 3)
      lit += (shot[i] | shot[i + 1] | shot[i + 2]) != 0;
    return lit;
  }
};

TEST_F(KetTest, StartShowsTheShowAndEscapeEndsIt) {
  StartDisplay();
  fs::copy_file(fs::path(KET_SOURCE_DIR) / "assets/vorn.it", directory_ / "vorn.it");
  StartKet();
  const std::string dialog = VisibleKetWindow();
  ASSERT_FALSE(dialog.empty()) << Err();
  // The dialog alone is not the show: nothing has started yet.
  std::this_thread::sleep_for(1s);
  ASSERT_FALSE(WaitForShow(0ms).has_value()) << Err();

  Key(dialog, "Return");  // START is the default button
  // A few seconds in, the 640x480 show fills the middle of the 1280x1024 screen (2x, with
  // bars above and below): a good part of it is lit.
  std::this_thread::sleep_for(6s);
  const std::vector<uint8_t> shot = Screenshot();
  ASSERT_EQ(shot.size(), static_cast<size_t>(kScreenWidth * kScreenHeight * 3));
  EXPECT_GT(Lit(shot), shot.size() / 3 / 10) << Err();
  EXPECT_EQ(PixelAt(shot, kScreenWidth / 2, 10), 0u) << "bar above";

  Key(VisibleKetWindow(), "Escape");
  EXPECT_EQ(WaitForShow(30s), 0) << Err();
}

TEST_F(KetTest, AShortSongEndsTheShowByItself) {
  StartDisplay();
  WriteModule(13, 4, 3, 125);  // 13 orders of 4 rows of 60 ms: order 12 after 2.9 s
  StartKet();
  const std::string dialog = VisibleKetWindow();
  ASSERT_FALSE(dialog.empty()) << Err();
  Key(dialog, "Return");
  EXPECT_EQ(WaitForShow(60s), 0) << Err();
}

}  // namespace
}  // namespace ket::testing
