// The spectrum against its rules: silence, the stretch factor's picks, and the transform against a direct
// DFT of the same zero-padded channel through ln|v| x 0.25.
#include "media/sound/sound_spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace coreplayer {
namespace {

std::vector<int16_t> noiseSnapshot(uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> sample(-20000, 20000);
  std::vector<int16_t> s(1024);
  for (int16_t& v : s) v = static_cast<int16_t>(sample(random));
  return s;
}

std::vector<float> spectrum(const std::vector<int16_t>& snapshot, bool fft, int32_t stretch) {
  std::vector<float> out(kSpectrumValues, -1);
  computeSoundSpectrum(snapshot.data(), fft, stretch, out.data());
  return out;
}

TEST(SoundSpectrum, SilenceGivesZeroInBothModes) {
  const std::vector<int16_t> silence(1024, 0);
  for (bool fft : {false, true}) {
    for (float v : spectrum(silence, fft, 0)) ASSERT_EQ(v, 0.0f);
  }
}

TEST(SoundSpectrum, TheStretchFactorPicksTheSourceSamples) {
  const std::vector<int16_t> s = noiseSnapshot(1);
  const std::vector<float> one = spectrum(s, false, 1);
  EXPECT_EQ(one, spectrum(s, false, 2));
  const struct {
    int32_t stretch;
    int (*source)(int);
  } cases[] = {
      {0, [](int i) { return 2 * i; }},  // spans all 512
      {1, [](int i) { return i; }},     {2, [](int i) { return i; }},
      {3, [](int i) { return i / 2; }}, {9, [](int i) { return i / 8; }},
  };
  for (const auto& c : cases) {
    const std::vector<float> out = spectrum(s, false, c.stretch);
    for (int ch = 0; ch < 2; ++ch) {
      for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(out[ch * 256 + i], s[ch * 512 + c.source(i)] / 32768.0f) << c.stretch << " " << i;
      }
    }
  }
}

TEST(SoundSpectrum, TransformModeIsTheLogOfADirectTransform) {
  const std::vector<int16_t> s = noiseSnapshot(7);
  for (int32_t stretch : {0, 1}) {
    const std::vector<float> out = spectrum(s, true, stretch);
    for (int ch = 0; ch < 2; ++ch) {
      for (int i = 0; i < 256; ++i) {
        const int k = stretch == 0 ? 2 * i : i;
        double re = 0;
        for (int n = 0; n < 512; ++n) {
          re += (s[ch * 512 + n] / 32768.0) * std::cos(2 * M_PI * double(k) * n / 2048);
        }
        const double v = re != 0 ? std::log(std::fabs(re)) * 0.25 : 0;
        ASSERT_NEAR(out[ch * 256 + i], v > 0 ? v : 0, 2e-4) << ch << " " << i;
      }
    }
  }
}

}  // namespace
}  // namespace coreplayer
