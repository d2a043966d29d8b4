// The windowed rate estimate on explicit millisecond times, across window boundaries and the 32-bit wrap, and
// a flow's delivery quality over the same windows.
#include <gtest/gtest.h>

#include "flow_test_session.h"
#include "net/p2p/rtmfp/flow.h"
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

// A flow with nothing of its own: the base's estimate over its recorded units.
class PlainFlow : public rtmfp::Flow {
 public:
  using Flow::Flow;
  void onSessionMoved() override {}
};

TEST(FlowQualityTest, GoodAndBadUnitsOverTheWindows) {
  rtmfp_test::TestHost host;
  const uint32_t start = host.now();
  auto* flow = new PlainFlow(&host);
  flow->recordDelivery(100, 5, 0, start + 1000);
  // No bad units: the ratio is 1.
  EXPECT_DOUBLE_EQ(flow->quality(start + 1000), 1.0);
  flow->recordDelivery(0, 0, 5, start + 2500);
  // Half the window gone: the last quality (1) and the ratio (0.5) weigh the same.
  EXPECT_DOUBLE_EQ(flow->quality(start + 2500), 0.75);
  // In the next window the ratio fades towards the flow's own quality; after two windows only that counts.
  EXPECT_DOUBLE_EQ(flow->quality(start + 7500), 0.75);
  EXPECT_DOUBLE_EQ(flow->quality(start + 10001), 1.0);
  // A sample in the next window starts new counts and remembers the quality at that time.
  flow->recordDelivery(10, 1, 0, start + 6000);
  EXPECT_DOUBLE_EQ(flow->quality(start + 6000), 0.6 * 0.8 + 0.2 * 1.0);
  EXPECT_EQ(flow->totalBytes(), 110u);
  flow->setRateWindow(0);
  flow->release();
}

}  // namespace
