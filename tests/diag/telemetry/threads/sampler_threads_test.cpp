// The telemetry samplers' own tick thread against the VM thread: samples and flushes taken at the bottom of
// a script's recursion while the thread ticks (for the memory sampler with objects made and traced between
// them), then a stop that joins the thread.
#include <gtest/gtest.h>
#include <time.h>

#include "diag/telemetry/sampler/telemetry_memory_sampler.h"
#include "tests/diag/telemetry/sampler_fixture.h"

namespace korvex::testing {
namespace {

// Up to 20 ms for the thread's next tick (a missed one only means fewer samples).
void awaitTick(AvmCore* core) {
  for (int wait = 0; wait < 200 && !core->sampleDue(); wait++) {
    timespec pause{0, 100000};
    nanosleep(&pause, nullptr);
  }
}

TEST_F(TelemetrySamplerTest, TheTickThreadSharesTheSamplerWithTheVmThread) {
  sampler->start(&world->session);
  ASSERT_TRUE(sampler->running());
  int bottoms = runToBottom(3, 1, [&](int) {
    for (int i = 0; i < 40; i++) {
      awaitTick(core.get());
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

class SteppedMemorySampler : public diag::TelemetryMemorySampler {
 public:
  using TelemetryMemorySampler::TelemetryMemorySampler;
  void sample() override {
    TelemetryMemorySampler::sample();
    if (afterSample) afterSample();
  }
  std::function<void()> afterSample;
};

TEST_F(TelemetrySamplerTest, TheTickThreadSharesTheMemorySamplerWithTheVmThread) {
  sampler.reset();
  SteppedMemorySampler memory(core.get());
  memory.start(&world->session);
  memory.enableScriptObjectTraces(&world->session);
  memory.enableAllAllocationTraces(&world->session, 64);
  ASSERT_TRUE(memory.running());
  bool done = false;
  memory.afterSample = [&] {
    if (done || memory.callDepth() < 5) return;  // down(3) … down(0) and the initialiser
    done = true;
    for (int i = 0; i < 40; i++) {
      awaitTick(core.get());
      memory.TelemetryMemorySampler::sample();
      keep[3] = core->newStringLatin1("made between samples");
      if (i % 8 == 7) {
        memory.flushAllocations();
        memory.flushSamples();
      }
    }
  };
  run(recursion(3, 100000));
  EXPECT_TRUE(done);
  memory.stop();
  EXPECT_FALSE(memory.running());
  EXPECT_FALSE(memory.scriptObjectTraces());
  EXPECT_FALSE(core->sampleDue());
}

}  // namespace
}  // namespace korvex::testing
