// The X resources text the start dialog's scale comes from on Linux: only a well-formed
// Xft.dpi line counts; anything else means no scale (96 dots per inch).
#include <gtest/gtest.h>

#include "platform/sdl/sdl_parts.h"

namespace ket::sdl {
namespace {

TEST(XftDpiTest, ReadsTheXftDpiLineOfTheResources) {
  struct Case {
    const char* resources;
    double dpi;
  };
  const Case cases[] = {
      {"Xft.dpi:\t192\n", 192},
      {"Xft.antialias:\t1\nXft.hinting:\t1\nXft.dpi:\t144\nXcursor.size:\t48\n", 144},
      {"Xft.dpi:\t120.5", 120.5},
      {"  Xft.dpi: 96\n", 96},
      {"", 0},
      {"Xcursor.size:\t48\n", 0},
      {"Xft.dpix:\t192\n", 0},
      {"Xft.dpi:\tlarge\n", 0},
      {"Xft.dpi:\t-96\n", 0},
      {"*.dpi:\t192\n", 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(XftDpiOf(c.resources), c.dpi) << c.resources;
  }
}

}  // namespace
}  // namespace ket::sdl
