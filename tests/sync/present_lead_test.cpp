// When a frame whose position is read now will be on the screen: over simulated displays
// that pace their presents (now and then returning at once, as Xvfb's do), that do not
// pace at all, and with frames that take longer than one interval to draw.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/present_lead.h"

namespace ket {
namespace {

using Clock = PresentLead::Clock;

Clock::time_point At(double seconds) {
  return Clock::time_point{} + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(1000.0 + seconds));
}

double Between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

struct Display {
  const char* name;
  double intervalS;  // the refresh; 0: presents return as soon as the frame is drawn
  double drawS;      // from reading the position to the present call
  double drawJitterS;
  int glitchEvery;  // every n-th present returns at once (0: never)
};

TEST(PresentLeadTest, ExpectedIsWhenTheFrameIsPresented) {
  const Display displays[] = {
      {"60 Hz", 1.0 / 60, 0.004, 0.001, 0},
      {"60 Hz, a present now and then returning at once", 1.0 / 60, 0.003, 0.001, 37},
      {"60 Hz, frames that take more than one interval", 1.0 / 60, 0.020, 0.001, 0},
      {"no pacing, 450 frames a second", 0.0, 0.0022, 0.0001, 0},
  };
  for (const Display& d : displays) {
    SCOPED_TRACE(d.name);
    PresentLead lead;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> jitter(-d.drawJitterS, d.drawJitterS);
    double presentedS = 0.0;
    double worstS = 0.0;
    int checked = 0;
    for (int frame = 0; frame < 600; ++frame) {
      const double readS = presentedS + 0.0003;  // the loop goes straight on
      const Clock::time_point expected = lead.Expected(At(readS));
      lead.PositionRead(At(readS));
      const double drawnS = readS + d.drawS + jitter(random);
      const bool glitch = d.glitchEvery > 0 && frame % d.glitchEvery == 0;
      double nextS = drawnS;
      if (d.intervalS > 0.0 && !glitch) {
        nextS = std::ceil(drawnS / d.intervalS) * d.intervalS;  // the next refresh
      }
      lead.Presented(At(nextS));
      // A present that returns at once cannot be foreseen, nor the next frame's, drawn in
      // the rest of that refresh; every other one can, once the first frames have shown
      // the display's pace.
      const bool afterGlitch = d.glitchEvery > 0 && frame % d.glitchEvery == 1;
      if (frame >= 30 && !glitch && !afterGlitch) {
        worstS = std::max(worstS, std::fabs(Between(expected, At(nextS))));
        ++checked;
      }
      presentedS = nextS;
    }
    EXPECT_GT(checked, 500);
    EXPECT_LE(worstS, 0.001);
  }
}

TEST(PresentLeadTest, NothingKnownYetAndStallsAreNotTheDisplaysDelay) {
  PresentLead lead;
  EXPECT_EQ(lead.Lead(), Clock::duration::zero());
  EXPECT_EQ(lead.Expected(At(1.0)), At(1.0));
  lead.PositionRead(At(1.0));
  lead.Presented(At(6.0));  // a window dragged for five seconds
  EXPECT_EQ(lead.Lead(), PresentLead::kMaxLead);
}

}  // namespace
}  // namespace ket
