// The catch-up converters: which frames dropping keeps, the time-scaling converter's factor, rate and
// channel handling, and the blocks it refuses.
#include "media/sound/catch_up_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "media/sound/sound_formats.h"

namespace coreplayer {
namespace {

constexpr uint32_t k16Bit = 2, kStereo = 1;
constexpr uint32_t kRate22 = 2 << 2, kRate44 = 3 << 2;

TEST(SampleDropConverter, DropsTheFirstFrameOfEveryPeriod) {
  SampleDropConverter drop;
  std::vector<int16_t> mono = {0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(drop.convert(mono.data(), 8, 4, 16, k16Bit), 6);
  EXPECT_EQ(std::vector<int16_t>(mono.begin(), mono.begin() + 6), (std::vector<int16_t>{1, 2, 3, 5, 6, 7}));
  std::vector<int16_t> stereo = {0, -0, 1, -1, 2, -2, 3, -3};
  EXPECT_EQ(drop.convert(stereo.data(), 4, 2, 16, k16Bit | kStereo), 2);
  EXPECT_EQ(std::vector<int16_t>(stereo.begin(), stereo.begin() + 4), (std::vector<int16_t>{1, -1, 3, -3}));
  EXPECT_EQ(drop.convert(mono.data(), 8, 1, 16, k16Bit), 0) << "period 1 drops every frame";
  EXPECT_EQ(drop.convert(mono.data(), 8, 0, 16, k16Bit), 8) << "period 0 leaves the block";
  EXPECT_EQ(drop.convert(mono.data(), 9, 4, 16, k16Bit), 0) << "more frames than the room";
}

TEST(TimeScaleConverter, StereoScalesMidAndSideByTheSameFactor) {
  TimeScaleConverter converter;
  const uint32_t format = (kCodecPcm << 4) | kRate22 | k16Bit | kStereo;
  const int32_t frames = 778 * 3;  // three blocks at 22050 Hz and 16/15
  std::vector<int16_t> samples(size_t(frames) * 2);
  for (int32_t i = 0; i < frames; i++) {
    samples[size_t(2 * i)] = int16_t(6000 * std::sin(i * 0.05));
    samples[size_t(2 * i + 1)] = int16_t(3000 * std::sin(i * 0.05));
  }
  EXPECT_EQ(converter.convert(samples.data(), frames, 16, int32_t(samples.size() * 2), format), 730 * 3);
  ASSERT_NE(converter.sideScaler(), nullptr);
  EXPECT_DOUBLE_EQ(converter.midScaler()->factor(), 16.0 / 15);
  EXPECT_DOUBLE_EQ(converter.sideScaler()->factor(), 16.0 / 15);
  EXPECT_EQ(converter.midScaler()->rate(), 22050);
  // The channels keep their ratio: the left is twice the right wherever the signal is not tiny.
  int checked = 0;
  for (int32_t i = 100; i < 730 * 3; i++) {
    const int32_t l = samples[size_t(2 * i)], r = samples[size_t(2 * i + 1)];
    if (std::abs(r) <= 500) continue;
    EXPECT_NEAR(l, 2 * r, 4) << i;
    checked++;
  }
  EXPECT_GT(checked, 500);
  // A mono block after it re-creates the scalers without the side channel.
  std::vector<int16_t> mono(600, 100);
  converter.convert(mono.data(), 600, 32, 1200, (kCodecPcm << 4) | kRate22 | k16Bit);
  EXPECT_EQ(converter.sideScaler(), nullptr);
}

TEST(TimeScaleConverter, SpeechFormatsScaleAtTheirOwnRates) {
  struct Case {
    uint32_t code;
    int32_t rate;
  };
  for (const Case& c : {Case{kCodecSpeex, 16000}, Case{kCodecNellymoser16k, 16000}, Case{kCodecAlaw, 8000},
                        Case{kCodecNellymoser8k, 8000}, Case{kCodecMp3, 44100}}) {
    TimeScaleConverter converter;
    std::vector<int16_t> block(1000, 50);
    converter.convert(block.data(), 1000, 64, 2000, (c.code << 4) | kRate44 | k16Bit);
    ASSERT_NE(converter.midScaler(), nullptr);
    EXPECT_EQ(converter.midScaler()->rate(), c.rate) << c.code;
  }
}

TEST(TimeScaleConverter, LongBlocksAreRefusedAndPeriodZeroNeedsAScaler) {
  TimeScaleConverter converter;
  const uint32_t format = (kCodecPcm << 4) | kRate44 | k16Bit;
  std::vector<int16_t> block(5000, 1);
  EXPECT_EQ(converter.convert(block.data(), 1000, 0, 10000, format), 1000) << "nothing made for period 0";
  EXPECT_EQ(converter.midScaler(), nullptr);
  EXPECT_EQ(converter.convert(block.data(), 4097, 16, 10000, format), 0);
  EXPECT_EQ(converter.convert(block.data(), 1480, 0, 10000, format), 1480) << "factor 1 once a scaler exists";
  EXPECT_DOUBLE_EQ(converter.midScaler()->factor(), 1.0);
  EXPECT_EQ(converter.convert(block.data(), 100, 16, 10000, format), 0) << "an incomplete block waits";
  int16_t pending[200];
  EXPECT_EQ(converter.copyPending(pending, 200), 100);
}

}  // namespace
}  // namespace coreplayer
