// The time scaler: block lengths, the pass-through at factor 1, the capacity refusal that consumes
// nothing, the lower sample limit, and the pitch kept while shortening and lengthening a tone.
#include "media/sound/audio_time_scaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace coreplayer {
namespace {

std::vector<int16_t> tone(int32_t rate, double hz, int32_t count, double amplitude = 9000) {
  std::vector<int16_t> s(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; i++) s[size_t(i)] = int16_t(amplitude * std::sin(2 * M_PI * hz * i / rate));
  return s;
}

std::vector<int16_t> scale(AudioTimeScaler& scaler, const std::vector<int16_t>& in, bool flush = false) {
  std::vector<int16_t> out(in.size() * 5 + 4096);
  int32_t capacity = int32_t(out.size()), offset = -1;
  EXPECT_TRUE(scaler.process(in.data(), int32_t(in.size()), out.data(), &capacity, flush, &offset));
  out.resize(size_t(capacity));
  return out;
}

// Upward zero crossings a second, past the first block.
double frequencyOf(const std::vector<int16_t>& s, int32_t rate, size_t skip) {
  int crossings = 0;
  for (size_t i = skip + 1; i < s.size(); i++) crossings += s[i - 1] < 0 && s[i] >= 0;
  return crossings * double(rate) / double(s.size() - skip);
}

TEST(AudioTimeScaler, BlockLengthsFollowTheRateAndFactor) {
  EXPECT_EQ(AudioTimeScaler::baseLengthFor(8000), 270);
  EXPECT_EQ(AudioTimeScaler::baseLengthFor(16000), 510);
  EXPECT_EQ(AudioTimeScaler::baseLengthFor(48000), 1567);
  AudioTimeScaler scaler(44100, 1.25);
  EXPECT_EQ(scaler.inLength(), 1850);
  EXPECT_EQ(scaler.outLength(), 1480);
  EXPECT_EQ(scale(scaler, tone(44100, 300, 1850)).size(), 1480u);
  EXPECT_EQ(scale(scaler, tone(44100, 300, 1000)).size(), 0u) << "an incomplete block waits";
  EXPECT_EQ(scaler.pendingCount(), 1000);
  EXPECT_EQ(scale(scaler, tone(44100, 300, 850)).size(), 1480u);
  // A flush pads the last block and yields its share.
  EXPECT_EQ(scale(scaler, tone(44100, 300, 925), true).size(), 740u);
  EXPECT_EQ(scaler.pendingCount(), 0);
}

TEST(AudioTimeScaler, FactorOnePassesTheInputThrough) {
  AudioTimeScaler scaler(16000, 1.0);
  std::vector<int16_t> in = tone(16000, 440, 510 * 4);
  in[7] = -32768;
  std::vector<int16_t> out = scale(scaler, in);
  in[7] = -32767;  // the lower limit of every output sample
  EXPECT_EQ(out, in);
}

TEST(AudioTimeScaler, ACapacityTooSmallConsumesNothingAndReportsTheNeed) {
  AudioTimeScaler scaler(8000, 1.5);
  const std::vector<int16_t> in = tone(8000, 300, 405 * 3 + 100);
  std::vector<int16_t> out(800);
  int32_t capacity = 800, offset = -1;
  EXPECT_FALSE(scaler.process(in.data(), int32_t(in.size()), out.data(), &capacity, false, &offset));
  EXPECT_EQ(capacity, 810);
  EXPECT_EQ(scaler.pendingCount(), 0);
  AudioTimeScaler fresh(8000, 1.5);
  EXPECT_EQ(scale(scaler, in), scale(fresh, in)) << "the refused call left no trace";
}

TEST(AudioTimeScaler, NoSampleReachesTheLowerLimitAtAnyFactor) {
  for (double factor : {0.7, 1.0, 1.3, 2.0}) {
    SCOPED_TRACE(factor);
    AudioTimeScaler scaler(22050, factor);
    std::vector<int16_t> in = tone(22050, 200, 22050);
    for (int16_t& s : in) s = s < 0 ? -32768 : 32767;  // a square wave at both limits
    for (int16_t s : scale(scaler, in)) ASSERT_GT(s, -32768);
  }
}

// Shortening drops input and lengthening repeats periods, and both keep the tone's pitch.
TEST(AudioTimeScaler, ATonesPitchIsKeptWhileItsDurationChanges) {
  struct Case {
    double factor;
    double hz;
  };
  for (const Case& c : {Case{1.5, 440}, Case{2.0, 300}, Case{1.1, 500}, Case{0.7, 220}, Case{0.5, 250}}) {
    SCOPED_TRACE(c.factor);
    AudioTimeScaler scaler(16000, c.factor);
    const std::vector<int16_t> in = tone(16000, c.hz, 16000);
    const std::vector<int16_t> out = scale(scaler, in);
    EXPECT_NEAR(double(out.size()), 16000 / c.factor, 510 + 1);
    EXPECT_NEAR(frequencyOf(out, 16000, 510), c.hz, c.hz * 0.05);
  }
}

TEST(AudioTimeScaler, RatesAndFactorsOutsideTheRangeAreRefused) {
  for (auto [rate, factor] : {std::pair{0, 1.0}, std::pair{8000, 0.0}, std::pair{8000, double(NAN)},
                              std::pair{-5, 1.5}, std::pair{8000, 9.0}}) {
    AudioTimeScaler scaler(rate, factor);
    int16_t in[600] = {}, out[600];
    int32_t capacity = 600, offset = -1;
    EXPECT_FALSE(scaler.process(in, 600, out, &capacity, true, &offset)) << rate << " " << factor;
  }
  AudioTimeScaler scaler(8000, 1.2);
  EXPECT_TRUE(scaler.setFactor(1.9));
  EXPECT_FALSE(scaler.setFactor(-1));
  EXPECT_EQ(scaler.inLength(), int32_t(270 * 1.9));
}

}  // namespace
}  // namespace coreplayer
