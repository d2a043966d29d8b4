// The byte-rate meter on a clock the test sets: the recent rate's window and its fading second, the average
// with paused time left out, the pause marker kept out of the ring's last slot, and a meter without a clock.
// The sample meter's rates and usage averages, and the frame-rate meter's rate, its fall and its restart.
#include "media/video/stream/stream_statistics.h"

#include <gtest/gtest.h>

namespace coreplayer {
namespace {

class ByteRateMeterTest : public ::testing::Test {
 protected:
  uint32_t now = 100000;
  ByteRateMeter meter{[this] { return now; }};
};

TEST_F(ByteRateMeterTest, AFreshMeterAndOneWithoutAClockReportNothing) {
  EXPECT_EQ(meter.recentRate(), 0);
  EXPECT_EQ(meter.averageRate(), 0);
  ByteRateMeter unowned;
  unowned.addBytes(5000);
  unowned.addMarker(ByteRateMeter::kPause);
  EXPECT_EQ(unowned.recentRate(), 0);
  EXPECT_EQ(unowned.averageRate(), 0);
  EXPECT_EQ(unowned.totalBytes(), 0);
}

TEST_F(ByteRateMeterTest, TheRecentRateCountsASecondWholeAndFadesOverTheNext) {
  meter.addBytes(10000);
  const uint32_t at = now;
  struct Case {
    uint32_t after;
    double rate;
  };
  for (const Case& c :
       {Case{500, 10000}, Case{1000, 10000}, Case{1500, 5000 * 1000.0 / 1500}, Case{2000, 0}}) {
    now = at + c.after;
    EXPECT_DOUBLE_EQ(meter.recentRate(), c.rate) << c.after << " ms later";
  }
  // With nothing recent the average still has the entry: one entry alone is the recent rate.
  EXPECT_EQ(meter.averageRate(), 0);
  EXPECT_EQ(meter.totalBytes(), 10000);
}

TEST_F(ByteRateMeterTest, TheAverageLeavesOutTheTimeBetweenAPauseAndItsResume) {
  const uint32_t start = now;
  meter.addBytes(3000);
  now = start + 1000;
  meter.addMarker(ByteRateMeter::kPause);
  now = start + 3000;
  meter.addMarker(ByteRateMeter::kResume);
  now = start + 5000;
  meter.addBytes(6000);
  EXPECT_DOUBLE_EQ(meter.averageRate(), 9000 * 1000.0 / 3000);
  // Markers add no bytes to the recent rate.
  EXPECT_DOUBLE_EQ(meter.recentRate(), 6000);
}

TEST_F(ByteRateMeterTest, APauseDueForTheLastSlotGoesToSlotZeroAfterAPlainEntry) {
  for (uint32_t i = 0; i < ByteRateMeter::kSlots - 2; ++i) meter.addBytes(1);
  now += 10;
  meter.addMarker(ByteRateMeter::kPause);
  EXPECT_EQ(meter.slot(511).kind, ByteRateMeter::kData);
  EXPECT_EQ(meter.slot(511).bytes, 0u);
  EXPECT_EQ(meter.slot(511).time, now);
  EXPECT_EQ(meter.slot(0).kind, ByteRateMeter::kPause);
  EXPECT_EQ(meter.slot(0).time, now);
  // A resume takes the last slot.
  for (uint32_t i = 0; i < ByteRateMeter::kSlots - 2; ++i) meter.addBytes(1);
  meter.addMarker(ByteRateMeter::kResume);
  EXPECT_EQ(meter.slot(511).kind, ByteRateMeter::kResume);
}

TEST(SampleMeterTest, RatesComeFromTheSamplesTimeSpan) {
  uint32_t now = 5000;
  double cpu = 0.25;
  SampleMeter meter({[&] { return now; }, [&] { return cpu; }, [] { return 4096.0 * 10; }});
  EXPECT_EQ(meter.rate(), 0);
  EXPECT_EQ(meter.firstSampleTime(), -1);
  meter.push(500, 1000, 9);
  EXPECT_EQ(meter.rate(), 500) << "one sample: a span of 0 counts as a second";
  EXPECT_EQ(meter.firstSampleTime(), 5000) << "the player's clock at the first sample";
  cpu = 0.75;
  meter.push(1500, 1500, 9);
  EXPECT_EQ(meter.rate(), 2000 * 1000 / 500);
  EXPECT_EQ(meter.samplesPerSecond(), 0) << "half a second of samples is too short";
  EXPECT_EQ(meter.bytesPerSecond(), 0);
  meter.push(0, 3000, 9);
  EXPECT_DOUBLE_EQ(meter.samplesPerSecond(), 3 * 1000.0 / 2000);
  EXPECT_DOUBLE_EQ(meter.bytesPerSecond(), 2000 * 1000.0 / 2000);
  EXPECT_DOUBLE_EQ(meter.averageCpu(), (0.25 + 0.75 + 0.75) / 3);
  EXPECT_DOUBLE_EQ(meter.averageMemory(), 40960);
  meter.reset();
  EXPECT_EQ(meter.count(), 0u);
  EXPECT_EQ(meter.rate(), 0);
}

TEST(SampleMeterTest, TheRateReadsTheLast256Samples) {
  SampleMeter meter;
  // 300 samples of 10 bytes 10 ms apart: the ring holds the last 256, 2550 ms of them.
  for (uint32_t i = 0; i < 300; ++i) meter.push(10, 1000 + 10 * i, 8);
  EXPECT_DOUBLE_EQ(meter.rate(), 2560 * 1000.0 / 2550);
  EXPECT_EQ(meter.count(), 300u);
}

TEST(FrameRateMeterTest, SixteenFramesGiveTheRateWhichFallsAndRestartsWithoutFrames) {
  FrameRateMeter meter;
  uint32_t now = 20000;
  for (uint32_t i = 0; i < 15; ++i) meter.countFrame(now + i * 1000 / 15, true);
  EXPECT_EQ(meter.fps(), 0) << "15 frames are not yet enough";
  meter.countFrame(now + 1000, true);
  EXPECT_DOUBLE_EQ(meter.fps(), 15);
  EXPECT_DOUBLE_EQ(meter.reportedAverage(), 15);
  meter.update(now + 4000);
  EXPECT_DOUBLE_EQ(meter.fps(), 16000.0 / 4000) << "3 s after the last frame";
  meter.update(now + 1000 + 4001);
  EXPECT_EQ(meter.fps(), 0) << "more than 4 s without a frame";
  now += 10000;
  for (uint32_t i = 0; i < 15; ++i) meter.countFrame(now + i * 100, false);
  EXPECT_EQ(meter.fps(), 0) << "the count started again";
  meter.countFrame(now + 1500, false);
  EXPECT_DOUBLE_EQ(meter.fps(), 10);
  EXPECT_DOUBLE_EQ(meter.reportedAverage(), 15) << "only the rates kept for the report";
}

}  // namespace
}  // namespace coreplayer
