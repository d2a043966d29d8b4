// The telemetry sampler over script code interpreted by a VM core: the ticks are driven by the test on the
// virtual clock, 1000 µs apart, and the samples are taken by the interpreter's own safe points (a backward
// branch while the due flag is set). What the sampler sends is decoded by the in-process peer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/diag/telemetry/sampler_fixture.h"
#include "tests/support/allocation_counter.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define SAMPLER_TEST_COUNTS_MALLOCS 1
#endif
#endif

namespace korvex::testing {
namespace {

// The heap blocks the calling thread allocates while counting is on (the sanitizer's allocation hook).
thread_local bool countingMallocs = false;
thread_local int64_t countedMallocs = 0;
void countMalloc(const volatile void*, size_t) {
  if (countingMallocs) countedMallocs++;
}
void ignoreFree(const volatile void*) {}

// Ticks outside script code are dropped with their times; three ticks between two samples give numticks 3
// and their three times; every method seen first in a batch is named in that batch's name map (the k-th
// name for number k), and never again: neither in a later batch nor after a stop and a new start.
TEST_F(TelemetrySamplerTest, SamplesCarryTheirTicksAndNewMethodsAreNamedOnce) {
  const std::string program = recursion(2, 5);
  assembleAll({program});
  sampler->start(&world->session, false);
  tick(5);  // no script runs: no sample, and these times are never sent
  sampler->TelemetrySampler::sample();
  EXPECT_EQ(sampler->recordCount(), 0u);
  // Samples before the recursion's bottom (the verifier's safe points) take one tick each; at the bottom
  // (down(0), down(1), down(2), the initialiser) the steps of the test run.
  constexpr uint32_t kBottom = 4;
  int atBottom = 0;
  uint64_t firstTick = 0;
  std::vector<tlmtest::Message> firstBatch;
  sampler->afterSample = [&](int) {
    if (sampler->callDepth() != kBottom) {
      tick();
      firstTick = world->session.now();
      return;
    }
    atBottom++;
    if (atBottom == 1) tick(3);
    if (atBottom == 2) {
      sampler->flushSamples();
      firstBatch = drained();
      tick();
    }
    if (atBottom == 3) {
      sampler->stop();
      sampler->start(&world->session, false);
      tick();
    }
  };
  tick();
  firstTick = world->session.now();
  run(program);
  EXPECT_EQ(atBottom, 4);
  sampler->flushSamples();
  std::vector<tlmtest::Message> samples;
  for (tlmtest::Message& m : sent(".sampler.sample"))
    if (callStack(m).size() == kBottom) samples.push_back(m);
  ASSERT_EQ(samples.size(), 3u) << "the third sample went with the stop";
  EXPECT_EQ(number(&record(samples[0])->sealedValue(1)), 1.0);
  EXPECT_EQ(tickTimes(samples[0]), std::vector<double>{double(firstTick)});
  EXPECT_EQ(number(&record(samples[1])->sealedValue(1)), 3.0);
  EXPECT_EQ(tickTimes(samples[1]), (std::vector<double>{double(firstTick + 1000), double(firstTick + 2000),
                                                        double(firstTick + 3000)}));
  std::vector<std::string> named;
  size_t mapsInFirst = 0;
  for (const tlmtest::Message& m : all) {
    if (m.name != ".sampler.methodNameMap") continue;
    for (const std::string& n : names(m)) named.push_back(n);
    mapsInFirst += &m - all.data() < std::ptrdiff_t(firstBatch.size());
  }
  EXPECT_EQ(mapsInFirst, 1u) << "the names went with the batch of their first samples";
  ASSERT_EQ(named.size(), 2u);
  for (const tlmtest::Message& m : samples) {
    std::vector<std::string> stackNames;
    for (uint32_t id : callStack(m))
      stackNames.push_back(id >= 1 && id <= named.size() ? named[id - 1] : "?");
    EXPECT_EQ(stackNames, (std::vector<std::string>{"down", "down", "down", ""}));
  }
}

// A stack deeper than 128 frames keeps its 127 innermost methods and the marker; callDepth counts up to 128
// frames and answers 129 beyond.
TEST_F(TelemetrySamplerTest, DeepStacksAreCutAt128Frames) {
  struct Case {
    int frames;
    uint32_t depth;
    size_t numbered;  // method numbers before the marker, if any
    bool marked;
  } cases[] = {{4, 4, 4, false}, {128, 128, 128, false}, {129, 129, 127, true}, {200, 129, 127, true}};
  sampler->start(&world->session, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    uint32_t depth = 0;
    onLargeStack(
        [&] { EXPECT_EQ(runToBottom(c.frames - 2, 1, [&](int) { depth = sampler->callDepth(); }), 1); });
    EXPECT_EQ(depth, c.depth);
    sampler->flushSamples();
    std::vector<tlmtest::Message> samples = sent(".sampler.sample");
    ASSERT_FALSE(samples.empty());
    std::vector<uint32_t> stack = callStack(samples.back());
    ASSERT_EQ(stack.size(), c.numbered + c.marked);
    EXPECT_EQ(stack.back() == TelemetrySampler::kTruncatedMarker, c.marked);
    all.clear();
  }
  EXPECT_EQ(TelemetrySampler(nullptr).callDepth(), 0u);
}

// 12,000 ticks before one sample keep their count and their last 10,000 times; a sample whose ticks would
// overflow the pool flushes the earlier ones first; the 1000th record flushes, and so does a record more
// than a second after the last flush.
TEST_F(TelemetrySamplerTest, BuffersNeverOverflow) {
  sampler->start(&world->session, false);
  std::vector<uint32_t> recordsAfter;
  uint64_t lastTick = 0;
  size_t sentBeforeThird = 0;
  runToBottom(2, 3, [&](int k) {
    if (k == 1) {
      sampler->flushSamples();  // the bottom starts with an empty buffer
      drained();
      all.clear();
      tick(12000, 1);
      lastTick = world->session.now();
    }
    recordsAfter.push_back(sampler->recordCount());
    if (k == 2) tick(2, 1);  // 10,000 pooled times and 2 more: the second sample goes first
    if (k == 3) sentBeforeThird = sent(".sampler.sample").size();
  });
  EXPECT_EQ(recordsAfter, (std::vector<uint32_t>{0, 1, 1}));
  EXPECT_EQ(sentBeforeThird, 1u);
  sampler->flushSamples();
  std::vector<tlmtest::Message> samples = sent(".sampler.sample");
  ASSERT_EQ(samples.size(), 2u);
  samples.insert(samples.begin(), samples.front());
  EXPECT_EQ(number(&record(samples[1])->sealedValue(1)), 12000.0);
  std::vector<double> times = tickTimes(samples[1]);
  ASSERT_EQ(times.size(), 10000u);
  EXPECT_EQ(times.back(), double(lastTick));
  EXPECT_EQ(times.front(), double(lastTick - 9999));
  EXPECT_EQ(tickTimes(samples[2]).size(), 2u);

  recordsAfter.clear();
  runToBottom(1, 1002, [&](int k) {
    if (k == 1) sampler->flushSamples();
    recordsAfter.push_back(sampler->recordCount());
    tick(1, k == 1001 ? 1000001 : 1);
  });
  ASSERT_EQ(recordsAfter.size(), 1002u);
  EXPECT_EQ(recordsAfter[999], 999u);
  EXPECT_EQ(recordsAfter[1000], 0u) << "the 1000th record flushed";
  EXPECT_EQ(recordsAfter[1001], 0u) << "a record more than a second after the last flush flushed";
}

// The median interval is 1000 with 100 ticks or fewer, and otherwise the histogram's middle, sent when it
// changes; the average and the maximum go with every flush, and the maximum starts again; a restart starts
// with an empty histogram.
TEST_F(TelemetrySamplerTest, TickStatisticsGoWithTheFlushes) {
  sampler->start(&world->session, false);
  auto flushAfter = [&](int count, int64_t interval) {
    tick(count, interval);
    sampler->flushSamples();
  };
  runToBottom(1, 4, [&](int k) {
    if (k == 1) flushAfter(50, 1700);   // 51 ticks: the median stands at 1000
    if (k == 2) flushAfter(100, 1700);  // now 1700
    if (k == 3) flushAfter(10, 1700);   // unchanged: not sent again
    if (k == 4) flushAfter(1, 3000);
  });
  EXPECT_EQ(values(".sampler.medianInterval"), (std::vector<double>{1000, 1700}));
  std::vector<double> maxima = values(".sampler.maxInterval");
  ASSERT_EQ(maxima.size(), 4u);
  EXPECT_EQ(maxima[2], 1700.0);
  EXPECT_EQ(maxima[3], 3000.0);
  std::vector<double> averages = values(".sampler.averageInterval");
  ASSERT_EQ(averages.size(), 4u);
  EXPECT_EQ(averages[1], 1700.0);

  sampler->stop();
  sampler->start(&world->session, false);
  all.clear();
  runToBottom(1, 2, [&](int k) { flushAfter(k == 1 ? 150 : 1, 1300); });
  EXPECT_EQ(values(".sampler.medianInterval"), std::vector<double>{1300}) << "the old counts are gone";
  EXPECT_EQ(values(".sampler.maxInterval").back(), 1300.0) << "the maximum starts again at each flush";
}

// Without an active session the samples are still taken and each flush drops them, while the statistics
// advance: a median found meanwhile is not sent again once the session is back.
TEST_F(TelemetrySamplerTest, InactiveSessionsDropSamplesButStatisticsAdvance) {
  sampler->start(&world->session, false);
  std::vector<uint32_t> records;
  std::vector<tlmtest::Message> afterReturn;
  tlmtest::Peer freshPeer;  // a new session is a new connection, with fresh tables
  runToBottom(1, 3, [&](int k) {
    records.push_back(sampler->recordCount());
    if (k == 1) {
      drained();
      world->session.setActive(false);
      tick(150, 1200);
    }
    if (k == 2) sampler->flushSamples(), tick(1, 1200);
    if (k == 3) {
      world->session.setActive(true);
      tick(2, 1200);
      sampler->flushSamples();
      world->session.flush();
      afterReturn = freshPeer.decode(world->transport.sent());
    }
  });
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1], records[0] + 1) << "sampling goes on without a session";
  EXPECT_EQ(records[2], 1u) << "the flush dropped what it held";
  std::vector<std::string> names;
  for (const tlmtest::Message& m : afterReturn)
    if (m.name.rfind(".sampler.", 0) == 0) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{".sampler.sample", ".sampler.averageInterval",
                                             ".sampler.maxInterval"}));
}

// A worker's core has no frame tick to drive its transport: each flush the samples force sends
// ".player.workerpoll" and runs the transport's tick; the primordial isolate's core does neither.
TEST_F(TelemetrySamplerTest, WorkerCoresPollTheirTransportAtEachForcedFlush) {
  WorkerIsolates isolates;
  sampler->start(&world->session, false);
  struct Case {
    WorkerIsolate* isolate;
    int polls;
  } cases[] = {{isolates.primordial.get(), 0}, {isolates.worker.get(), 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.polls);
    core->setWorkerIsolate(c.isolate);
    all.clear();
    int ticksBefore = world->transport.ticks;
    runToBottom(1, 3, [&](int k) { tick(1, k < 3 ? 1000001 : 1); });  // the 2nd and 3rd samples flush
    EXPECT_EQ(world->transport.ticks - ticksBefore, c.polls);
    EXPECT_EQ(sent(".player.workerpoll").size(), size_t(c.polls));
  }
  core->setWorkerIsolate(nullptr);
}

// Once its methods are numbered, a sample allocates nothing: neither on the script heap nor elsewhere.
TEST_F(TelemetrySamplerTest, SamplingAllocatesNothingAfterStart) {
#ifndef SAMPLER_TEST_COUNTS_MALLOCS
  GTEST_SKIP() << "counts heap blocks through the address sanitizer's hook";
#else
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(countMalloc, ignoreFree) != 0;
  ASSERT_TRUE(installed);
  tarro::support::AllocationCounter counter;
  sampler->start(&world->session, false);
  int64_t heapBlocks = -1, scriptObjects = -1;
  runToBottom(2, 2, [&](int k) {
    tick();
    if (k != 1) return;
    // The next sample, taken here by hand at the same stack, is the one counted.
    QZgc::AllocationObserver* previous = gc->allocationObserver;
    gc->allocationObserver = &counter;
    countedMallocs = 0;
    countingMallocs = true;
    sampler->TelemetrySampler::sample();
    countingMallocs = false;
    gc->allocationObserver = previous;
    heapBlocks = countedMallocs;
    scriptObjects = counter.allocations;
  });
  EXPECT_EQ(heapBlocks, 0);
  EXPECT_EQ(scriptObjects, 0);
  EXPECT_EQ(sampler->recordCount() > 0, true);
#endif
}

}  // namespace
}  // namespace korvex::testing
