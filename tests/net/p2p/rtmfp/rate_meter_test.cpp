// The windowed rate estimate on explicit millisecond times, across window boundaries and the 32-bit wrap.
#include <gtest/gtest.h>

#include "net/p2p/rtmfp/rate_meter.h"

namespace {

using rtmfp::RateMeter;

TEST(RateMeterTest, Windows) {
  for (uint32_t start : {1000u, 0xFFFFF000u}) {
    SCOPED_TRACE(start);
    RateMeter meter(start);
    EXPECT_EQ(meter.window(), 5000u);
    meter.add(500, start);
    // At the window start one millisecond counts as elapsed: 500 bytes in 1 ms, one fifth-thousandth of it.
    EXPECT_DOUBLE_EQ(meter.rate(start), (1.0 / 5000) * 500 * 1000);
    meter.add(4500, start + 2500);
    EXPECT_DOUBLE_EQ(meter.rate(start + 2500), 0.5 * 0 + 0.5 * (5000.0 / 2500 * 1000));
    // Between one and two windows the finished window's average fades out.
    EXPECT_DOUBLE_EQ(meter.rate(start + 7500), 0.5 * (5000.0 / 5000 * 1000));
    EXPECT_EQ(meter.rate(start + 10001), 0);

    // A sample 1.2 windows in moves the start by exactly one window and carries the rate over.
    meter.add(100, start + 6000);
    EXPECT_EQ(meter.windowStart(), start + 5000);
    double carried = (4000.0 / 5000) * 1000;
    EXPECT_DOUBLE_EQ(meter.rate(start + 6000), 0.8 * carried + 0.2 * (100.0 / 1000 * 1000));

    // Idle for more than two windows: 0, and the next sample starts a new window at its own time.
    EXPECT_EQ(meter.rate(start + 15001), 0);
    meter.add(10, start + 15001);
    EXPECT_EQ(meter.windowStart(), start + 15001);
    EXPECT_DOUBLE_EQ(meter.rate(start + 15001), (1.0 / 5000) * 10 * 1000);
  }
  RateMeter meter;
  meter.setWindow(0);
  EXPECT_EQ(meter.window(), 1u);
}

}  // namespace
