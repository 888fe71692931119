// ket_embed compiles a file into the program: the array has the file's size as its
// compile-time length and holds the file's bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "embed/EmbeddedLogo.h"

namespace ket {
namespace {

static_assert(std::tuple_size_v<std::remove_cv_t<decltype(EmbeddedLogo)>> == 2560,
              "the logo is 128 x 20 bytes");

TEST(Embed, ArrayHoldsTheFileBytes) {
  std::ifstream file(std::string(KET_SOURCE_DIR) + "/assets/logo.raw", std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>()};
  ASSERT_EQ(bytes.size(), EmbeddedLogo.size());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), EmbeddedLogo.begin()));
}

}  // namespace
}  // namespace ket
