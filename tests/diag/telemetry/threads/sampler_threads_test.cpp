// The telemetry sampler's own tick thread against the VM thread: samples and flushes taken at the bottom of
// a script's recursion while the thread ticks, then a stop that joins the thread.
#include <gtest/gtest.h>
#include <time.h>

#include "tests/diag/telemetry/sampler_fixture.h"

namespace korvex::testing {
namespace {

TEST_F(TelemetrySamplerTest, TheTickThreadSharesTheSamplerWithTheVmThread) {
  sampler->start(&world->session);
  ASSERT_TRUE(sampler->running());
  int bottoms = runToBottom(3, 1, [&](int) {
    for (int i = 0; i < 40; i++) {
      // Up to 20 ms for the thread's next tick (a missed one only means fewer samples).
      for (int wait = 0; wait < 200 && !core->sampleDue(); wait++) {
        timespec pause{0, 100000};
        nanosleep(&pause, nullptr);
      }
      sampler->TelemetrySampler::sample();
      if (i % 8 == 7) sampler->flushSamples();
    }
  });
  EXPECT_EQ(bottoms, 1);
  sampler->stop();
  EXPECT_FALSE(sampler->running());
  EXPECT_FALSE(core->sampleDue());
  EXPECT_EQ(sampler->recordCount(), 0u) << "the buffer went with the stop";
}

}  // namespace
}  // namespace korvex::testing
