// Whether an Impulse Tracker file holds everything it points at: the show's own module and a
// small test module whole and cut short at every length, other formats left alone, and
// headers that point outside the file or at one run of compressed blocks again and again.
#include "platform/module_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "doubles/tiny_module.h"

namespace ket {
namespace {

std::vector<uint8_t> ShowModule() {
  std::ifstream file(KET_SOURCE_DIR "/assets/vorn.it", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

std::span<const uint8_t> Prefix(const std::vector<uint8_t>& bytes, size_t length) {
  return {bytes.data(), length};
}

using testing::Put16;
using testing::Put32;

TEST(ModuleCutShort, WholeModulesAreNotAndEveryShorterCopyIs) {
  const std::vector<uint8_t> tiny = testing::MakeTinyModule(3, 8, 6, 125);
  ASSERT_FALSE(ModuleCutShort(tiny));
  // Every byte of the file belongs to some part, so every cut from the magic on is caught.
  for (size_t length = 4; length < tiny.size(); ++length) {
    ASSERT_TRUE(ModuleCutShort(Prefix(tiny, length))) << length << " of " << tiny.size();
  }

  const std::vector<uint8_t> show = ShowModule();
  ASSERT_GT(show.size(), 100000u);
  EXPECT_FALSE(ModuleCutShort(show));
  for (size_t length : {size_t{4}, size_t{100}, size_t{0xC0}, size_t{0xC0 + 5}, size_t{1000},
                        show.size() / 3, show.size() / 2, show.size() - 100, show.size() - 1}) {
    EXPECT_TRUE(ModuleCutShort(Prefix(show, length))) << length << " of " << show.size();
  }
}

TEST(ModuleCutShort, OtherFormatsAreLeftToThePlayer) {
  const std::vector<uint8_t> other[] = {{}, {'I', 'M', 'P'}, {'M', 'T', 'h', 'd', 0, 0, 0, 6}};
  for (const auto& bytes : other) EXPECT_FALSE(ModuleCutShort(bytes)) << bytes.size();
}

// Headers whose pointers leave the file, built by editing a whole module.
TEST(ModuleCutShort, PointersPastTheEndAreCaught) {
  const std::vector<uint8_t> tiny = testing::MakeTinyModule(2, 4, 6, 125);
  const size_t orders = tiny[0x20] | tiny[0x21] << 8;
  const size_t instruments = tiny[0x22] | tiny[0x23] << 8;
  ASSERT_EQ(tiny[0x24] | tiny[0x25] << 8, 1);
  const size_t sampleTable = 0xC0 + orders + 4 * instruments;
  const size_t sampleHeader = tiny[sampleTable] | tiny[sampleTable + 1] << 8;
  const auto size = static_cast<uint32_t>(tiny.size());

  struct Case {
    const char* what;
    void (*edit)(std::vector<uint8_t>&, size_t sampleTable, size_t sampleHeader, uint32_t size);
  };
  const Case cases[] = {
      {"more patterns than the tables hold",
       [](std::vector<uint8_t>& b, size_t, size_t, uint32_t) { Put16(b, 0x26, 0xFFFF); }},
      {"a sample header past the end",
       [](std::vector<uint8_t>& b, size_t table, size_t, uint32_t n) { Put32(b, table, n - 10); }},
      {"sample data past the end", [](std::vector<uint8_t>& b, size_t, size_t header,
                                      uint32_t n) { Put32(b, header + 0x48, n - 1); }},
      {"a song message past the end",
       [](std::vector<uint8_t>& b, size_t, size_t, uint32_t n) {
         Put16(b, 0x2E, 1);
         Put16(b, 0x36, 20);
         Put32(b, 0x38, n - 10);
       }},
      {"compressed blocks past the end",
       [](std::vector<uint8_t>& b, size_t, size_t header, uint32_t n) {
         b[header + 0x12] |= 8;  // the first block's byte count would be the file's last byte
         Put32(b, header + 0x48, n - 1);
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> edited = tiny;
    c.edit(edited, sampleTable, sampleHeader, size);
    EXPECT_TRUE(ModuleCutShort(edited)) << c.what;
  }
}

// Compressed samples: blocks of up to 0x8000 8-bit samples, each a byte count and its bytes.
// Many sample headers sharing one long run of blocks cannot make the walk take long.
TEST(ModuleCutShort, CompressedBlocksAreWalkedWithinABound) {
  const size_t samples = 2000;
  const size_t tableAt = 0xC0 + 1;
  const size_t headerAt = tableAt + 4 * samples;
  const size_t blocksAt = headerAt + 0x50;
  const size_t blocks = 200;
  std::vector<uint8_t> bytes(blocksAt + 2 * blocks, 0);
  std::memcpy(bytes.data(), "IMPM", 4);
  Put16(bytes, 0x20, 1);
  Put16(bytes, 0x24, static_cast<uint32_t>(samples));
  bytes[0xC0] = 255;
  for (size_t i = 0; i < samples; ++i)
    Put32(bytes, tableAt + 4 * i, static_cast<uint32_t>(headerAt));
  std::memcpy(bytes.data() + headerAt, "IMPS", 4);
  bytes[headerAt + 0x12] = 1 | 8;  // data, 8-bit, compressed; every block holds 0 bytes
  Put32(bytes, headerAt + 0x30, static_cast<uint32_t>(blocks * 0x8000));
  Put32(bytes, headerAt + 0x48, static_cast<uint32_t>(blocksAt));

  // One sample header alone fits exactly; two thousand headers on the same run are too many
  // walks for a file of this size.
  std::vector<uint8_t> one = bytes;
  Put16(one, 0x24, 1);
  EXPECT_FALSE(ModuleCutShort(one));
  Put32(one, headerAt + 0x30, static_cast<uint32_t>(blocks * 0x8000 + 1));
  EXPECT_TRUE(ModuleCutShort(one)) << "one block more than the file holds";
  EXPECT_TRUE(ModuleCutShort(bytes));
}

}  // namespace
}  // namespace ket
