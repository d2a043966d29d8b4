// The script-fed ring (its sizing by the largest answer, the event position, the end, silence when empty)
// and the PCM conversion of loadPCMFromByteArray (the 31-frame delay at 44.1 kHz, tones at other rates).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "media/sound/pcm_resampler.h"
#include "media/sound/sample_data_decompressor.h"
#include "tests/support/audio_fixtures.h"

namespace coreplayer {
namespace {

// (left, right) float pairs, big-endian as a new script byte array writes them.
std::vector<uint8_t> floatPairs(int frames, float (*value)(int frame, int side)) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < frames; ++i) {
    for (int side = 0; side < 2; ++side) {
      const float v = value(i, side);
      uint32_t bits;
      std::memcpy(&bits, &v, 4);
      for (int b = 3; b >= 0; --b) bytes.push_back(static_cast<uint8_t>(bits >> (8 * b)));
    }
  }
  return bytes;
}

SoundDescriptor scriptFed() {
  SoundDescriptor d;
  d.format = 0x10F;
  d.sampleCount = 0x7fffffff;
  d.dataComplete = true;
  return d;
}

TEST(SampleDataRing, AnswersFillTheRingInOrderAndItsSizeFollowsTheLargest) {
  SampleDataDecompressor ring;
  SoundDescriptor d = scriptFed();
  ring.setup(&d, true, 0);
  EXPECT_EQ(ring.capacity(), SampleDataDecompressor::kUnsized);
  const std::vector<uint8_t> answer =
      floatPairs(2048, [](int i, int side) { return (side ? -i : i) / 4096.0f; });
  ring.fill(answer.data(), static_cast<int32_t>(answer.size()), true, 2048);
  EXPECT_EQ(ring.maxEventFrames(), 2048);
  EXPECT_EQ(ring.capacity(), 4096);  // twice the answer, at least the mixer's buffering
  EXPECT_EQ(ring.availableFrames(), 2048);
  EXPECT_EQ(ring.eventPosition(), 2048);

  std::vector<int16_t> out(2 * 1000, 0x7777);
  EXPECT_EQ(ring.decompress(reinterpret_cast<uint8_t*>(out.data()), 1000, 0), 1000);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(out[2 * i], static_cast<int16_t>(std::lround(i / 4096.0 * 32768))) << i;
    ASSERT_EQ(out[2 * i + 1], static_cast<int16_t>(std::lround(-i / 4096.0 * 32768))) << i;
  }
  EXPECT_EQ(ring.eventPosition(), 2048);  // delivered + buffered

  // A larger answer grows the ring (with the power term above 2048 frames) and keeps what was buffered.
  const std::vector<uint8_t> larger = floatPairs(3000, [](int, int) { return 0.5f; });
  ring.fill(larger.data(), static_cast<int32_t>(larger.size()), true, 2048);
  EXPECT_EQ(ring.capacity(), 6000 + static_cast<int32_t>(std::rint(std::pow(3000 - 2048, 1.1727))));
  EXPECT_EQ(ring.availableFrames(), 1048 + 3000);
  std::vector<int16_t> rest(2 * 4048);
  EXPECT_EQ(ring.decompress(reinterpret_cast<uint8_t*>(rest.data()), 4048, 0), 4048);
  EXPECT_EQ(rest[0], static_cast<int16_t>(std::lround(1000 / 4096.0 * 32768)));
  EXPECT_EQ(rest[2 * 1048], 16384);
}

TEST(SampleDataRing, AnEmptyRingWritesSilenceUntilTheSoundEnds) {
  SampleDataDecompressor ring;
  SoundDescriptor d = scriptFed();
  ring.setup(&d, true, 0);
  std::vector<int16_t> out(2 * 512, 0x7777);
  EXPECT_EQ(ring.decompress(reinterpret_cast<uint8_t*>(out.data()), 512, 0), 512);
  for (int16_t s : out) ASSERT_EQ(s, 0);

  const std::vector<uint8_t> answer = floatPairs(100, [](int, int) { return 2.0f; });  // clamps
  ring.fill(answer.data(), static_cast<int32_t>(answer.size()), true, 2048);
  ring.end();
  std::fill(out.begin(), out.end(), 0x7777);
  EXPECT_EQ(ring.decompress(reinterpret_cast<uint8_t*>(out.data()), 512, 0), 100);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[199], 32767);
  EXPECT_EQ(out[200], 0);  // the rest of the pass is silence
  EXPECT_EQ(ring.decompress(reinterpret_cast<uint8_t*>(out.data()), 512, 0), 0);  // the sound ends
  // A new setup (a loop, a restart) clears the end.
  ring.setup(&d, true, 0);
  EXPECT_FALSE(ring.ended());
}

// Big-endian samples of the value function, n frames, stereo or mono.
std::vector<uint8_t> pcmBytes(int64_t n, bool stereo, bool floats, double (*value)(int64_t)) {
  std::vector<uint8_t> bytes;
  for (int64_t i = 0; i < n; ++i) {
    for (int c = 0; c < (stereo ? 2 : 1); ++c) {
      const double v = c ? -value(i) : value(i);
      if (floats) {
        const float f = static_cast<float>(v);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int b = 3; b >= 0; --b) bytes.push_back(static_cast<uint8_t>(bits >> (8 * b)));
      } else {
        const auto s = static_cast<int16_t>(std::lround(v * 32767));
        bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
        bytes.push_back(static_cast<uint8_t>(s));
      }
    }
  }
  return bytes;
}

TEST(PcmResampler, At44kTheInputComesOut31FramesLate) {
  for (bool floats : {true, false}) {
    for (bool stereo : {true, false}) {
      auto ramp = [](int64_t i) { return (i % 1000) / 1000.0; };
      const std::vector<uint8_t> bytes = pcmBytes(5000, stereo, floats, ramp);
      PcmResampler resampler(44100);
      EXPECT_FALSE(resampler.filtered());
      const int64_t frames = resampledFrames(5000, 44100);
      ASSERT_EQ(frames, 5000);
      std::vector<int16_t> out(2 * frames, 0x7777);
      resampler.convert({bytes.data(), 5000, stereo, floats, true}, out.data(), frames);
      for (int64_t j = 0; j < frames; ++j) {
        const int16_t expected = j < 31 ? 0 : static_cast<int16_t>(std::lround(ramp(j - 31) * 32767));
        ASSERT_EQ(out[2 * j], expected) << j;
        ASSERT_EQ(out[2 * j + 1], stereo ? -expected : expected) << j;
      }
    }
  }
}

TEST(PcmResampler, ATonesFrequencySurvivesTheConversion) {
  const struct {
    double rate;
    int phases;
  } cases[] = {{48000, 64}, {96000, 64}, {22050, 4}, {88200, 4}, {44100.4, 1}, {8000, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    static double rate;
    rate = c.rate;
    const int64_t n = static_cast<int64_t>(c.rate);  // one second
    const std::vector<uint8_t> bytes =
        pcmBytes(n, true, true, [](int64_t i) { return 0.5 * std::sin(2 * M_PI * 1000 * i / rate); });
    PcmResampler resampler(c.rate);
    EXPECT_EQ(resampler.phases(), c.phases);
    for (int k = 0; k <= c.phases; k += std::max(1, c.phases / 4)) {
      double sum = 0;
      for (int i = 0; i < PcmResampler::kTaps; ++i) sum += resampler.row(k)[i];
      EXPECT_NEAR(sum, 1.0, 1e-5);
    }
    const int64_t frames = resampledFrames(n, c.rate);
    std::vector<int16_t> out(2 * frames);
    resampler.convert({bytes.data(), n, true, true, true}, out.data(), frames);
    const std::vector<int16_t> body(out.begin() + 2000, out.end() - 2000);
    EXPECT_TRUE(testaudio::toneDominates(body, 0, 2, 44100, 1000));
    EXPECT_TRUE(testaudio::toneDominates(body, 1, 2, 44100, 1000));
    double peak = 0;
    for (int16_t s : body) peak = std::max(peak, std::fabs(static_cast<double>(s)));
    EXPECT_NEAR(peak, 0.5 * 32767, 0.03 * 32767);
  }
}

}  // namespace
}  // namespace coreplayer
