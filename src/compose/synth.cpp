// The ten samples of "vorn", synthesized. See synth.h for the contract.
#include "compose/synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ket {
namespace {

// Everything is rendered at 44.1 kHz in double precision and then
// scaled to a fixed peak, so each sample's loudness is set by the score, not by chance.

constexpr double kRateHz = 44100.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The tracker's C-5 is middle C.
constexpr double kMiddleCHz = 261.6255653005986;

using Wave = std::vector<double>;

size_t Samples(double seconds) {
  return static_cast<size_t>(seconds * kRateHz);
}

std::vector<int16_t> ToPcm16(const Wave& wave, double peak) {
  double maxAbs = 0.0;
  for (double v : wave) maxAbs = std::max(maxAbs, std::abs(v));
  const double gain = maxAbs > 0.0 ? peak * 32767.0 / maxAbs : 0.0;
  std::vector<int16_t> pcm(wave.size());
  for (size_t i = 0; i < wave.size(); ++i)
    pcm[i] = static_cast<int16_t>(std::lround(std::clamp(wave[i] * gain, -32767.0, 32767.0)));
  return pcm;
}

// Linear fade to silence over the last `seconds`, so a one-shot never ends in a click.
void FadeTail(Wave& wave, double seconds) {
  const size_t n = std::min(wave.size(), Samples(seconds));
  for (size_t i = 0; i < n; ++i)
    wave[wave.size() - n + i] *= 1.0 - static_cast<double>(i + 1) / static_cast<double>(n);
}

// A second-order filter in the usual "cookbook" form; only the two shapes the drums need.
class Biquad {
 public:
  enum class Kind { kHighPass, kBandPass };
  Biquad(Kind kind, double centreHz, double q) { Tune(kind, centreHz, q); }

  void Tune(Kind kind, double centreHz, double q) {
    const double w = kTwoPi * centreHz / kRateHz;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    double b0 = 0, b1 = 0, b2 = 0;
    switch (kind) {
      case Kind::kHighPass:
        b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2;
        break;
      case Kind::kBandPass:
        b0 = alpha, b1 = 0, b2 = -alpha;
        break;
    }
    const double a0 = 1 + alpha;
    b0_ = b0 / a0, b1_ = b1 / a0, b2_ = b2 / a0;
    a1_ = -2 * c / a0, a2_ = (1 - alpha) / a0;
  }

  double Step(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
    return y;
  }

 private:
  double b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

ItSample MakeSample(const char* name, std::vector<int16_t> data, uint8_t globalVolume) {
  ItSample s;
  s.name = name;
  s.data = std::move(data);
  s.c5SpeedHz = static_cast<uint32_t>(kRateHz);
  s.globalVolume = globalVolume;
  return s;
}

ItSample Kick(SeededRandom& rng) {
  // A sine that drops from about 165 Hz to 44 Hz in a few tens of milliseconds, with a
  // short noise click on top; driven gently into tanh for weight.
  Wave w(Samples(0.3));
  double phase = 0.0;
  for (size_t n = 0; n < w.size(); ++n) {
    const double t = static_cast<double>(n) / kRateHz;
    const double freqHz = 44.0 + 120.0 * std::exp(-t / 0.028);
    phase += kTwoPi * freqHz / kRateHz;
    const double attack = std::min(1.0, t / 0.0015);
    const double body = attack * std::exp(-t / 0.075) * std::sin(phase);
    const double click = 0.35 * std::exp(-t / 0.0009) * rng.Signed();
    w[n] = std::tanh(1.5 * (body + click));
  }
  FadeTail(w, 0.02);
  return MakeSample("kick", ToPcm16(w, 0.98), 36);
}

ItSample Snare(SeededRandom& rng) {
  Wave w(Samples(0.3));
  Biquad high(Biquad::Kind::kHighPass, 1800.0, 0.7);
  for (size_t n = 0; n < w.size(); ++n) {
    const double t = static_cast<double>(n) / kRateHz;
    const double tone = 0.55 * std::sin(kTwoPi * 185.0 * t) * std::exp(-t / 0.045) +
                        0.3 * std::sin(kTwoPi * 330.0 * t) * std::exp(-t / 0.03);
    const double noise = high.Step(rng.Signed()) * std::exp(-t / 0.085);
    w[n] = tone + 0.9 * noise;
  }
  FadeTail(w, 0.03);
  return MakeSample("snare", ToPcm16(w, 0.95), 34);
}

// Metal: six square waves at the classic drum-machine cymbal ratios, mixed with noise,
// band-limited to the top of the spectrum and shaped by a decay.
Wave Metal(SeededRandom& rng, double seconds, double decayS, double highHz, double noiseMix) {
  constexpr std::array<double, 6> kCymbalPartialsHz = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  Wave w(Samples(seconds));
  Biquad high(Biquad::Kind::kHighPass, highHz, 0.7);
  Biquad band(Biquad::Kind::kBandPass, highHz * 1.4, 0.9);
  for (size_t n = 0; n < w.size(); ++n) {
    const double t = static_cast<double>(n) / kRateHz;
    double metal = 0.0;
    for (double f : kCymbalPartialsHz) metal += std::sin(kTwoPi * f * 1.7 * t) >= 0 ? 1.0 : -1.0;
    const double x = (1.0 - noiseMix) * metal / 6.0 + noiseMix * rng.Signed();
    const double attack = std::min(1.0, t / 0.001);
    w[n] = band.Step(high.Step(x)) * attack * std::exp(-t / decayS);
  }
  FadeTail(w, std::min(0.05, seconds / 4));
  return w;
}

ItSample Riser(SeededRandom& rng) {
  // Noise through a band-pass that sweeps up four octaves while it swells: two seconds,
  // exactly the last two bars' half of an order.
  Wave w(Samples(2.0));
  Biquad band(Biquad::Kind::kBandPass, 400.0, 2.0);
  for (size_t n = 0; n < w.size(); ++n) {
    const double x = static_cast<double>(n) / static_cast<double>(w.size());
    if (n % 32 == 0) band.Tune(Biquad::Kind::kBandPass, 400.0 * std::pow(2.0, 4.3 * x), 2.0);
    w[n] = band.Step(rng.Signed()) * x * x;
  }
  FadeTail(w, 0.01);
  return MakeSample("riser", ToPcm16(w, 0.9), 24);
}

// Pitched tones are built from harmonics of a fundamental whose period is a whole number
// of samples, so a looped cycle at the end of the sample repeats without a seam. The C-5
// rate is chosen so that the note C-5 sounds at middle C.
uint32_t C5SpeedForPeriod(int period) {
  return static_cast<uint32_t>(std::lround(kMiddleCHz * period));
}

struct ToneShape {
  int period = 128;  // samples per cycle of the recorded fundamental
  int cycles = 32;   // the sample's length in cycles; the last one loops
  double maxHarmonicHz = 10000.0;
  bool loop = true;
  // Amplitude of harmonic k at time t (seconds); frozen at the loop's start.
  double (*harmonic)(int k, double t) = nullptr;
  double (*envelope)(double t) = nullptr;
};

ItSample Tone(const char* name, const ToneShape& shape, uint8_t globalVolume) {
  const size_t length = static_cast<size_t>(shape.period) * static_cast<size_t>(shape.cycles);
  const size_t loopBegin = length - static_cast<size_t>(shape.period);
  const double freezeS = static_cast<double>(loopBegin) / kRateHz;
  const double fundamentalHz = kRateHz / shape.period;
  const int harmonics = std::max(1, static_cast<int>(shape.maxHarmonicHz / fundamentalHz));
  Wave w(length);
  for (size_t n = 0; n < length; ++n) {
    const double t = std::min(static_cast<double>(n) / kRateHz, shape.loop ? freezeS : 1e9);
    const double cyclePos =
        static_cast<double>(n % static_cast<size_t>(shape.period)) / shape.period;
    double v = 0.0;
    for (int k = 1; k <= harmonics; ++k)
      v += shape.harmonic(k, t) * std::sin(kTwoPi * k * cyclePos);
    w[n] = v * shape.envelope(t);
  }
  if (!shape.loop) FadeTail(w, 0.01);
  ItSample s = MakeSample(name, ToPcm16(w, 0.9), globalVolume);
  s.c5SpeedHz = C5SpeedForPeriod(shape.period);
  if (shape.loop) {
    s.loop = true;
    s.loopBegin = static_cast<uint32_t>(loopBegin);
    s.loopEnd = static_cast<uint32_t>(length);
  }
  return s;
}

ItSample Bass() {
  ToneShape shape;
  shape.period = 512;  // 86 Hz recorded: the bass plays around 40 to 110 Hz
  shape.cycles = 24;
  shape.maxHarmonicHz = 6000.0;
  // A saw whose upper harmonics close down after the pluck, with a strong fundamental.
  shape.harmonic = [](int k, double t) {
    const double bright = std::exp(-t / 0.05);
    const double roll = 0.32 - 0.26 * bright;
    return (k == 1 ? 1.6 : 1.0 / k) * std::exp(-roll * (k - 1));
  };
  shape.envelope = [](double t) {
    return std::min(1.0, t / 0.003) * (0.72 + 0.28 * std::exp(-t / 0.06));
  };
  return Tone("bass", shape, 38);
}

// Several slightly detuned copies of one timbre drift against each other, so no single
// cycle repeats: such a sample loops over a long stretch, made seamless by blending the
// stretch's end into the audio just before the loop start.
struct EnsembleShape {
  int period = 256;  // samples per cycle of the undetuned fundamental
  std::array<double, 3> detuneCents{};
  std::array<double, 3> phase{};  // each voice's starting phase, in cycles
  int voices = 3;
  double maxHarmonicHz = 7000.0;
  double lengthS = 1.6;
  double loopFromS = 0.6;
  double blendS = 0.25;  // the envelope must be settled by loopFromS - blendS
  double (*harmonic)(int k) = nullptr;
  double (*envelope)(double t) = nullptr;
};

ItSample Ensemble(const char* name, const EnsembleShape& shape, uint8_t globalVolume) {
  const double fundamentalHz = kRateHz / shape.period;
  const int harmonics = static_cast<int>(shape.maxHarmonicHz / fundamentalHz);
  const size_t length = Samples(shape.lengthS);
  const size_t loopBegin = Samples(shape.loopFromS);
  const size_t blend = Samples(shape.blendS);
  const size_t span = length - loopBegin;
  auto raw = [&](size_t n) {
    const double t = static_cast<double>(n) / kRateHz;
    double v = 0.0;
    for (size_t voice = 0; voice < static_cast<size_t>(shape.voices); ++voice) {
      const double f = fundamentalHz * std::pow(2.0, shape.detuneCents[voice] / 1200.0);
      for (int k = 1; k <= harmonics; ++k)
        v += shape.harmonic(k) * std::sin(kTwoPi * k * (f * t + shape.phase[voice]));
    }
    return v * shape.envelope(t);
  };
  Wave w(length);
  for (size_t n = 0; n < length; ++n) w[n] = raw(n);
  for (size_t i = 0; i < blend; ++i) {
    const size_t n = length - blend + i;
    const double mix = static_cast<double>(i) / static_cast<double>(blend);
    w[n] = w[n] * (1.0 - mix) + raw(n - span) * mix;
  }
  ItSample s = MakeSample(name, ToPcm16(w, 0.9), globalVolume);
  s.c5SpeedHz = C5SpeedForPeriod(shape.period);
  s.loop = true;
  s.loopBegin = static_cast<uint32_t>(loopBegin);
  s.loopEnd = static_cast<uint32_t>(length);
  return s;
}

ItSample Lead() {
  EnsembleShape shape;
  shape.period = 128;  // 344.5 Hz recorded: the melody sits between E-5 and G-6
  shape.voices = 2;
  shape.detuneCents = {-5.0, 5.0, 0.0};
  shape.phase = {0.0, 0.41, 0.0};
  shape.maxHarmonicHz = 9000.0;
  shape.lengthS = 1.0;
  shape.loopFromS = 0.4;
  shape.blendS = 0.2;
  // Between a square and a saw: odd harmonics strong, even ones half, gently rolled off.
  shape.harmonic = [](int k) { return (k % 2 == 1 ? 1.0 : 0.45) / k * std::exp(-0.12 * (k - 1)); };
  shape.envelope = [](double t) {
    return std::min(1.0, t / 0.008) * (0.85 + 0.15 * std::exp(-t / 0.04));
  };
  return Ensemble("lead", shape, 34);
}

ItSample Pluck() {
  ToneShape shape;
  shape.period = 128;
  shape.cycles = static_cast<int>(Samples(0.42) / 128);
  shape.maxHarmonicHz = 9000.0;
  shape.loop = false;
  shape.harmonic = [](int k, double t) {
    const double roll = 0.07 + 0.45 * (1.0 - std::exp(-t / 0.06));
    return 1.0 / k * std::exp(-roll * (k - 1));
  };
  shape.envelope = [](double t) { return std::min(1.0, t / 0.002) * std::exp(-t / 0.11); };
  return Tone("arp", shape, 26);
}

ItSample Pad() {
  EnsembleShape shape;
  shape.period = 256;
  shape.detuneCents = {-9.0, 0.0, 8.0};
  shape.phase = {0.0, 0.37, 0.71};
  shape.harmonic = [](int k) { return std::exp(-0.07 * k) / k; };
  shape.envelope = [](double t) {
    const double x = std::min(1.0, t / 0.35);
    return x * x * (3 - 2 * x);  // a smooth swell
  };
  return Ensemble("pad", shape, 24);
}

}  // namespace

std::vector<ItSample> MakeSamples(SeededRandom& rng) {
  std::vector<ItSample> samples;
  samples.push_back(Kick(rng));
  samples.push_back(Snare(rng));
  samples.push_back(
      MakeSample("closed hat", ToPcm16(Metal(rng, 0.12, 0.028, 7000.0, 0.55), 0.9), 24));
  samples.push_back(MakeSample("open hat", ToPcm16(Metal(rng, 0.5, 0.16, 6500.0, 0.5), 0.9), 22));
  samples.push_back(MakeSample("crash", ToPcm16(Metal(rng, 2.4, 0.75, 4000.0, 0.7), 0.9), 24));
  samples.push_back(Riser(rng));
  samples.push_back(Bass());
  samples.push_back(Lead());
  samples.push_back(Pad());
  samples.push_back(Pluck());
  return samples;
}

}  // namespace ket
