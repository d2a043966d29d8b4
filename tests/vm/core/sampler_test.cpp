#include "vm/core/sampler.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core_fixture.h"
#include "vm/core/call_stack.h"
#include "vm/gc/gc_root.h"

namespace korvex::testing {
namespace {

uint64_t gNow = 0;
uint64_t fakeNow() {
  return gNow;
}

class SamplerTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    gNow = 10'000'000;
    sampler = std::make_unique<Sampler>(core.get());
    sampler->setClock(fakeNow);
  }
  void TearDown() override {
    sampler.reset();
    CoreTest::TearDown();
  }
  static uint64_t u64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  static uint32_t u32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  std::unique_ptr<Sampler> sampler;
};

TEST_F(SamplerTest, OneSamplePerElapsedMillisecond) {
  CallStackNode node(core.get(), nullptr, reinterpret_cast<MethodInfo*>(0x40));
  node.setLine(7);
  sampler->startSampling();
  ASSERT_TRUE(sampler->isActive());
  gNow += 3500;
  sampler->sampleDueFlag()->store(1);
  sampler->sampleCheck();
  uint32_t count = 0;
  const uint8_t* p = sampler->getSamples(&count);
  ASSERT_EQ(count, 3u);
  ASSERT_EQ(sampler->bytesWritten(), 3u * 48);
  for (int i = 0; i < 3; i++, p += 48) {
    EXPECT_EQ(u64(p), gNow - uint64_t(2 - i) * 1000) << i;
    EXPECT_EQ(u32(p + 8), 0x55555555u);
    EXPECT_EQ(u32(p + 12), 1u);
    EXPECT_EQ(u64(p + 16), 0x40u);
    EXPECT_EQ(u32(p + 24), 7u);
    EXPECT_EQ(u32(p + 28), 0u);
  }
  // The last sample time moved to now less the 0.5 ms remainder: 0.6 ms later one sample is due.
  gNow += 600;
  sampler->sampleDueFlag()->store(1);
  sampler->sampleCheck();
  sampler->getSamples(&count);
  EXPECT_EQ(count, 4u);
  EXPECT_FALSE(sampler->sampleDue());
}

TEST_F(SamplerTest, AnAllocationTakesTheDueSamplesFirst) {
  CallStackNode node(core.get(), nullptr, reinterpret_cast<MethodInfo*>(0x40));
  sampler->startSampling();
  gNow += 2000;
  sampler->sampleDueFlag()->store(1);
  uint32_t count = 0;
  sampler->getSamples(&count);
  EXPECT_EQ(count, 0u);
  core->gc()->alloc(16, 0);
  sampler->getSamples(&count);
  EXPECT_EQ(count, 2u);
  EXPECT_FALSE(sampler->sampleDue());
  // Nothing is due: an allocation takes no sample.
  core->gc()->alloc(16, 0);
  sampler->getSamples(&count);
  EXPECT_EQ(count, 2u);
}

TEST_F(SamplerTest, BufferFullCallbackAnsweringFalseStopsSampling) {
  int calls = 0;
  sampler->setBufferFullCallback([&] {
    calls++;
    return false;
  });
  CallStackNode node(core.get(), core->internStringLatin1("[f]"));
  sampler->startSampling();
  ASSERT_EQ(sampler->bufferSize(), 16u * 1024 * 1024);
  gNow += 1'000'000'000;  // far more samples than the buffer holds
  sampler->sampleDueFlag()->store(1);
  sampler->sampleCheck();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(sampler->isActive());
  // Sampling stopped at the first record that would leave less than a third free; the samples stay.
  size_t written = sampler->bytesWritten();
  EXPECT_GE(sampler->bufferSize() - written - 112, sampler->bufferSize() / 3 - 48);
  EXPECT_LT(sampler->bufferSize() - written - 112, sampler->bufferSize() / 3);
  uint32_t count = 0;
  sampler->getSamples(&count);
  EXPECT_EQ(size_t(count) * 48, written);
}

TEST_F(SamplerTest, AllocationRecordsAndDeallocation) {
  sampler->startSampling();
  sampler->setAllocationSampling(true);
  int object = 0;
  const void* address = &object;
  uint64_t id = sampler->recordAllocation(address, 32, false);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(sampler->recordAllocationType(address, 0x1000), id);
  size_t typedEnd = sampler->bytesWritten();
  sampler->recordDeallocation(address, 32);
  uint32_t count = 0;
  const uint8_t* p = sampler->getSamples(&count);
  // Other records may come from the collector; find ours from the start.
  EXPECT_EQ(u32(p + 8), 0xAAAAAAAAu);
  EXPECT_EQ(u32(p + 12), 0u);
  EXPECT_EQ(u64(p + 16), id);
  EXPECT_EQ(u64(p + 24), 0u);  // the address is cleared by the deallocation
  EXPECT_EQ(u64(p + 32), 0x1000u);
  EXPECT_EQ(u64(p + 40), 32u);
  const uint8_t* d = p + typedEnd;
  EXPECT_EQ(u32(d + 8), 0xDDDDDDDDu);
  EXPECT_EQ(u64(d + 12), id);
  EXPECT_EQ(u64(d + 20), 32u);
  EXPECT_EQ(sampler->bytesWritten() - typedEnd, 32u);
  // A second free of the same address records nothing.
  size_t end = sampler->bytesWritten();
  sampler->recordDeallocation(address, 32);
  EXPECT_EQ(sampler->bytesWritten(), end);
}

// A type recorded from a deeper frame than the allocation rewrites the record in its own place: its stack
// stays, so the record still ends where the next one begins.
TEST_F(SamplerTest, TypeFromADeeperFrameKeepsTheRecordInPlace) {
  sampler->startSampling();
  sampler->setAllocationSampling(true);
  int object = 0;
  const uint64_t id = sampler->recordAllocation(&object, 24, false);
  ASSERT_NE(id, 0u);
  const size_t end = sampler->bytesWritten();
  {
    CallStackNode node(core.get(), nullptr, reinterpret_cast<MethodInfo*>(0x40));
    EXPECT_EQ(sampler->recordAllocationType(&object, 0x2000), id);
  }
  uint32_t count = 0;
  const uint8_t* p = sampler->getSamples(&count);
  EXPECT_EQ(sampler->bytesWritten(), end);
  EXPECT_EQ(u32(p + 8), 0xAAAAAAAAu);
  EXPECT_EQ(u32(p + 12), 0u);
  EXPECT_EQ(u64(p + 16), id);
  EXPECT_EQ(u64(p + 24), reinterpret_cast<uintptr_t>(&object));
  EXPECT_EQ(u64(p + 32), 0x2000u);
  EXPECT_EQ(u64(p + 40), 24u);
  sampler->recordDeallocation(&object, 24);
}

// Before a sweep, a type that a typed allocation record names is queued for marking (so it survives); an
// unrecorded one is left alone. Stack samples and deallocation records before it are walked over.
TEST_F(SamplerTest, PresweepMarksTheTypesOfTypedRecords) {
  void* recorded = gc->alloc(64, QZgc::kZero);
  void* unrecorded = gc->alloc(64, QZgc::kZero);
  QZgc::GCRoot root(gc.get(), &recorded, 2 * sizeof(void*));
  sampler->startSampling();
  {
    CallStackNode node(core.get(), nullptr, reinterpret_cast<MethodInfo*>(0x40));
    gNow += 1000;
    sampler->sampleDueFlag()->store(1);
    sampler->sampleCheck();
    int freed = 0;
    sampler->recordAllocation(&freed, 8, false, true);
    sampler->recordDeallocation(&freed, 8);
    int object = 0;
    sampler->recordAllocation(&object, 16, false, true);
    // Tagged as a toplevel type word is: the low bits do not hide the object.
    sampler->recordAllocationType(&object, reinterpret_cast<uintptr_t>(recorded) | 1);
  }
  auto marks = [](void* p) { return *QZgc::bitsOf(p) & (QZgc::kMarked | QZgc::kQueued); };
  ASSERT_EQ(marks(recorded), 0);
  sampler->presweep();
  EXPECT_NE(marks(recorded), 0);
  EXPECT_EQ(marks(unrecorded), 0);
  EXPECT_TRUE(sampler->isActive());
  gc->collect(false, false);  // the queued item is drained by a collection
}

TEST_F(SamplerTest, PseudoFrameNamesAreInternedAndKeptOnce) {
  String* a = sampler->registerPseudoFrameName("[platformlib.abc]");
  uint32_t count = a->refCount();
  EXPECT_EQ(sampler->registerPseudoFrameName("[platformlib.abc]"), a);
  EXPECT_EQ(a->refCount(), count);
  EXPECT_EQ(sampler->fakeFunctionName("[platformlib.abc]"), a);
  EXPECT_TRUE(a->isInterned());
  a = nullptr;
  gc->collect();
  gc->collect();
  EXPECT_EQ(text(sampler->fakeFunctionName("[platformlib.abc]")), "[platformlib.abc]");
}

// The core's telemetry sampler is called at an allocation while the core's due flag is set, also once the
// VM's own sampler, which took the collector's allocation check meanwhile, is gone.
TEST_F(SamplerTest, AllocationsTakeTheTelemetrySamplesWithOrWithoutTheVmSampler) {
  struct Counting : TelemetryStackSampler {
    void sample() override {
      samples++;
      core->clearSampleDue();
    }
    AvmCore* core = nullptr;
    int samples = 0;
  } telemetry;
  telemetry.core = core.get();
  core->attachTelemetrySampler(&telemetry);
  for (bool withVmSampler : {true, false}) {
    SCOPED_TRACE(withVmSampler);
    if (!withVmSampler) sampler.reset();
    telemetry.samples = 0;
    core->setSampleDue();
    if (sampler) sampler->sampleDueFlag()->store(1);
    core->gc()->alloc(16, 0);
    core->gc()->alloc(16, 0);
    EXPECT_EQ(telemetry.samples, 1);
    EXPECT_FALSE(core->sampleDue());
  }
  core->attachTelemetrySampler(nullptr);
}

}  // namespace
}  // namespace korvex::testing
