// The byte-rate meter on a clock the test sets: the recent rate's window and its fading second, the average
// with paused time left out, the pause marker kept out of the ring's last slot, and a meter without a clock.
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

}  // namespace
}  // namespace coreplayer
