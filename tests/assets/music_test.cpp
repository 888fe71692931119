// assets/vorn.it as the show hears it: libopenmpt plays the checked-in file at 44.1 kHz
// in 10 ms steps (about a frame of the show), and after every step the test reads order,
// row and channel 0's level the way the show's player binding does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <map>
#include <string>
#include <vector>

namespace ket {
namespace {

constexpr int kRateHz = 44100;
constexpr int kStepFrames = 441;

struct Step {
  double end_s;
  int order;
  int row;
  double kick_level;
  float peak;  // largest absolute sample of the step, both sides
  double left_energy;
  double right_energy;
  double side_energy;  // of left minus right
};

class MusicTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::ifstream file(std::string(KET_SOURCE_DIR) + "/assets/vorn.it", std::ios::binary);
    bytes_ = new std::vector<char>(std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>());
    openmpt::module module(*bytes_);
    steps_ = new std::vector<Step>();
    std::vector<float> buffer(2 * kStepFrames);
    double time_s = 0.0;
    while (const size_t frames =
               module.read_interleaved_stereo(kRateHz, kStepFrames, buffer.data())) {
      time_s += static_cast<double>(frames) / kRateHz;
      Step s{time_s,
             module.get_current_order(),
             module.get_current_row(),
             module.get_current_channel_vu_mono(0),
             0.0f,
             0.0,
             0.0,
             0.0};
      for (size_t i = 0; i < 2 * frames; ++i) s.peak = std::max(s.peak, std::abs(buffer[i]));
      for (size_t i = 0; i < frames; ++i) {
        s.left_energy += buffer[2 * i] * buffer[2 * i];
        s.right_energy += buffer[2 * i + 1] * buffer[2 * i + 1];
        const double side = buffer[2 * i] - buffer[2 * i + 1];
        s.side_energy += side * side;
      }
      steps_->push_back(s);
    }
  }
  static void TearDownTestSuite() {
    delete steps_;
    delete bytes_;
  }

  static std::vector<char>* bytes_;
  static std::vector<Step>* steps_;
};

std::vector<char>* MusicTest::bytes_ = nullptr;
std::vector<Step>* MusicTest::steps_ = nullptr;

TEST_F(MusicTest, ThirteenOrdersOf128RowsAndEnoughInstruments) {
  openmpt::module module(*bytes_);
  ASSERT_GE(module.get_num_orders(), 13);
  for (int order = 0; order <= 12; ++order)
    EXPECT_EQ(module.get_pattern_num_rows(module.get_order_pattern(order)), 128) << order;
  EXPECT_GE(module.get_num_channels(), 6);
  // The seven kinds of instrument, each its own sample.
  const std::vector<std::string> names = module.get_sample_names();
  for (const char* kind : {"kick", "snare", "hat", "bass", "lead", "pad", "arp"})
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      return n.find(kind) != std::string::npos;
    })) << kind;
}

TEST_F(MusicTest, OrdersPlayOnceInSequenceAtSixToTenSecondsEach) {
  ASSERT_FALSE(steps_->empty());
  std::map<int, double> first_seen_s;
  int previous = 0;
  double end_s = 0.0;
  for (const Step& s : *steps_) {
    // Once the song has ended the player reads order 0 for its last few milliseconds.
    if (previous == 12 && s.order == 0) break;
    end_s = s.end_s;
    ASSERT_GE(s.order, previous) << "jumped back at " << s.end_s << " s";
    ASSERT_LE(s.order, previous + 1) << "skipped an order at " << s.end_s << " s";
    if (s.order != previous) {
      EXPECT_LT(s.row, 2) << "order " << s.order << " did not start at row 0";
    }
    first_seen_s.emplace(s.order, s.end_s);
    previous = s.order;
  }
  ASSERT_EQ(first_seen_s.size(), 13u);
  EXPECT_GE(first_seen_s[12], 80.0);
  EXPECT_LE(first_seen_s[12], 130.0);
  for (int order = 1; order <= 12; ++order) {
    const double length_s = first_seen_s[order] - first_seen_s[order - 1];
    EXPECT_GE(length_s, 6.0) << order;
    EXPECT_LE(length_s, 10.0) << order;
  }
  // The song ends after order 12: a last full order of playing, then silence.
  const double after_12_s = end_s - first_seen_s[12];
  EXPECT_GE(after_12_s, 6.0);
  EXPECT_LE(after_12_s, 10.5);
}

TEST_F(MusicTest, KickLevelPulsesInOrderThree) {
  double high = 0.0, low = 1e9;
  int beats = 0;
  bool was_low = true;
  for (const Step& s : *steps_) {
    if (s.order != 3) continue;
    high = std::max(high, s.kick_level);
    low = std::min(low, s.kick_level);
    if (was_low && s.kick_level > 0.5) ++beats;
    was_low = s.kick_level < 0.1;
  }
  EXPECT_GT(high, 0.5);
  EXPECT_LT(low, 0.1);
  // It pulses on the beat: an order holds 16 beats, and the level falls back under 0.1
  // between them (a pick-up sixteenth may merge with its downbeat).
  EXPECT_GE(beats, 12);
  EXPECT_LE(beats, 16);
}

TEST_F(MusicTest, NeverClipsAndIsNeverTooQuietOrOneSided) {
  float peak = 0.0f;
  std::map<int, double> energy;
  double left = 0.0, right = 0.0, side = 0.0;
  for (const Step& s : *steps_) {
    peak = std::max(peak, s.peak);
    if (s.order <= 11) energy[s.order] += s.left_energy + s.right_energy;
    left += s.left_energy;
    right += s.right_energy;
    side += s.side_energy;
  }
  EXPECT_LT(peak, 1.0f);
  EXPECT_GT(peak, 0.5f) << "the mix is far below full scale";
  // Every order up to the ending carries sound (RMS above -40 dBFS).
  const double order_samples = 8.0 * kRateHz * 2;
  for (const auto& [order, e] : energy) EXPECT_GT(std::sqrt(e / order_samples), 0.01) << order;
  // Stereo: both sides carry the piece about equally, yet they differ: the instruments
  // are placed across the field rather than all in the middle.
  EXPECT_GT(left / right, 0.8);
  EXPECT_LT(left / right, 1.25);
  EXPECT_GT(side / (left + right), 0.01);
}

}  // namespace
}  // namespace ket
