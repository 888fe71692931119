// The bold font the lettered assets are made with, read once for the whole test program.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "ket-assets/assetgen.h"
#include "ket-assets/text.h"

namespace ket {

inline const TextFont& BoldFont() {
  static const TextFont font = [] {
    TextFont read;
    EXPECT_EQ(ReadFont(kFontPath, read), std::nullopt);
    return read;
  }();
  return font;
}

}  // namespace ket
