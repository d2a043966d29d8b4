// The allocation traces of the memory sampler over script code interpreted by a VM core: objects made at
// the bottom of an assembled recursion carry its call stack, the collector's blocks and releases arrive
// through the core's own collector, and what goes out is decoded by the in-process peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "diag/telemetry/sampler/telemetry_memory_sampler.h"
#include "tests/diag/telemetry/sampler_fixture.h"

namespace korvex::testing {
namespace {

using diag::TelemetryMemorySampler;

// A memory sampler that runs a step of the test after each sample the core asks for (outside the sample,
// so that what the step allocates is traced), and whose stack chunks can be made to fail.
class SteppedMemorySampler : public TelemetryMemorySampler {
 public:
  explicit SteppedMemorySampler(AvmCore* core, uint32_t chunkWords = kChunkWords)
      : TelemetryMemorySampler(core, chunkWords) {}
  void sample() override {
    TelemetryMemorySampler::sample();
    samples++;
    if (afterSample) afterSample(samples);
  }
  uint32_t* allocateStackChunk() override {
    if (chunksLeft == 0) return nullptr;
    if (chunksLeft > 0) chunksLeft--;
    return TelemetryMemorySampler::allocateStackChunk();
  }
  std::function<void(int)> afterSample;
  int samples = 0;
  int chunksLeft = -1;  // −1: no limit
};

class MemorySamplerTest : public TelemetrySamplerTest {
 protected:
  void SetUp() override {
    TelemetrySamplerTest::SetUp();
    sampler.reset();
    previousObserver = gc->allocationObserver;
    memory = std::make_unique<SteppedMemorySampler>(core.get());
    // A class "Widget" whose plain instances the steps make.
    auto* pool = static_cast<PoolObject*>(keep[1]);
    Traits* widget = Traits::create(pool, nullptr, 48, 48, Traits::kNoPosition, kInstanceTraits);
    widget->setNames(core->findPublicNamespace(), core->internStringLatin1("Widget"));
    widget->resolve(toplevel);
    widgetVTable = VTable::create(widget, nullptr, toplevel);
    keep[2] = widgetVTable;
    // A dynamic class "Gadget", and a class without a name.
    Traits* gadget = Traits::create(pool, nullptr, 48, 48, Traits::kNoPosition, kInstanceTraits);
    gadget->setNames(core->findPublicNamespace(), core->internStringLatin1("Gadget"));
    gadget->setFlag(kTraitsDynamic);
    gadget->resolve(toplevel);
    gadgetVTable = VTable::create(gadget, nullptr, toplevel);
    keep[6] = gadgetVTable;
    Traits* nameless = Traits::create(pool, nullptr, 48, 48, Traits::kNoPosition, kInstanceTraits);
    nameless->resolve(toplevel);
    namelessVTable = VTable::create(nameless, nullptr, toplevel);
    keep[7] = namelessVTable;
  }
  void TearDown() override {
    memory.reset();
    EXPECT_EQ(gc->allocationObserver, previousObserver) << "the replaced observer is back";
    TelemetrySamplerTest::TearDown();
  }
  void tickMemory() {
    host::VirtualClock::advanceBy(1000 * 1000);
    memory->tick();
  }
  // Runs down(depth); at its bottom (depth + 2 frames, at most 129 counted) `step` runs once.
  void atBottomOf(int depth, const std::function<void()>& step) {
    uint32_t bottom = std::min<uint32_t>(uint32_t(depth) + 2, TelemetrySampler::kMaxFrames + 1);
    bool done = false;
    memory->afterSample = [&](int) {
      if (done) return;
      if (memory->callDepth() < bottom) return tickMemory();
      done = true;
      step();
    };
    tickMemory();
    run(recursion(depth, 2));
    memory->afterSample = nullptr;
    EXPECT_TRUE(done);
  }
  ScriptObject* newWidget() { return ScriptObject::create(widgetVTable, nullptr); }

  // The ".memory.newObject" records of one type: {id, size, stackid}.
  struct Created {
    double id, size, stackId;
  };
  std::vector<Created> created(const std::string& type) {
    std::vector<Created> out;
    for (tlmtest::Message& m : sent(".memory.newObject")) {
      diag::TlmGenericObject* r = record(m);
      const char* text = r->sealedValue(4).asText();
      if (text && type == text)
        out.push_back({number(&r->sealedValue(1)), number(&r->sealedValue(2)), number(&r->sealedValue(3))});
    }
    return out;
  }
  std::vector<double> deleted() {
    std::vector<double> out;
    for (tlmtest::Message& m : sent(".memory.deleteObject"))
      out.push_back(number(&record(m)->sealedValue(1)));
    return out;
  }
  // The groups of every ".memory.stackIdMap" so far, numbered from 1 in order.
  std::vector<std::vector<uint32_t>> stackGroups() {
    std::vector<std::vector<uint32_t>> out;
    for (tlmtest::Message& m : sent(".memory.stackIdMap")) {
      auto* v = static_cast<diag::TlmUintVector*>(m.member("value")->asCounted());
      for (uint32_t i = 0; i < v->count; i += v->elements[i] + 1)
        out.emplace_back(v->elements + i + 1, v->elements + std::min(v->count, i + 1 + v->elements[i]));
    }
    return out;
  }

  std::unique_ptr<SteppedMemorySampler> memory;
  QZgc::AllocationObserver* previousObserver = nullptr;
  VTable* widgetVTable = nullptr;
  VTable* gadgetVTable = nullptr;
  VTable* namelessVTable = nullptr;
};

// Objects made at one call stack share its number, and the stack's group goes out once, as [n, method
// numbers…] innermost first; another stack gets the next number. A live object is sent with its measured
// size; one that dies is released after its creation went out (the sweep flushes the pending creations
// first), and the living stay.
TEST_F(MemorySamplerTest, ObjectsCarryTheirCreationStacksSentOnce) {
  memory->start(&world->session, false);
  memory->enableScriptObjectTraces(&world->session);
  void** kept = keep + 3;
  atBottomOf(3, [&] {
    kept[0] = newWidget();
    kept[1] = newWidget();
    newWidget();
  });
  atBottomOf(5, [&] { kept[2] = newWidget(); });
  memory->flushAllocations();
  std::vector<Created> widgets = created("[object Widget]");
  ASSERT_EQ(widgets.size(), 4u);
  EXPECT_EQ(widgets[0].stackId, widgets[1].stackId);
  EXPECT_EQ(widgets[0].stackId, widgets[2].stackId);
  EXPECT_NE(widgets[0].stackId, widgets[3].stackId);
  EXPECT_NE(widgets[0].id, widgets[1].id);
  EXPECT_GT(widgets[0].size, 0);
  EXPECT_LT(widgets[0].id, 9007199254740992.0) << "ids stay exact as doubles";
  EXPECT_NE(widgets[0].id, double(reinterpret_cast<uintptr_t>(kept[0])));
  EXPECT_EQ(widgets[0].id, double(memory->maskedId(kept[0])));

  std::vector<std::vector<uint32_t>> groups = stackGroups();
  ASSERT_GE(groups.size(), widgets[3].stackId);
  EXPECT_EQ(std::count(groups.begin(), groups.end(), groups[uint32_t(widgets[0].stackId) - 1]), 1);
  EXPECT_EQ(groups[uint32_t(widgets[0].stackId) - 1].size(), 5u) << "down(0) … down(3) and the initialiser";
  EXPECT_EQ(groups[uint32_t(widgets[3].stackId) - 1].size(), 7u);
  std::vector<std::string> named;
  for (const tlmtest::Message& m : sent(".sampler.methodNameMap"))
    for (const std::string& n : names(m)) named.push_back(n);
  ASSERT_GE(named.size(), groups[0].front());
  EXPECT_EQ(named[groups[0].front() - 1], "down") << "the innermost frame";

  gc->collect(false, false);
  std::vector<double> released = deleted();
  EXPECT_EQ(std::count(released.begin(), released.end(), widgets[2].id), 1);
  for (int i : {0, 1, 3}) EXPECT_EQ(std::count(released.begin(), released.end(), widgets[i].id), 0) << i;
}

// The type text of each kind of script object, and of an object that a memory account names.
TEST_F(MemorySamplerTest, TypeTextsNameTheClass) {
  memory->enableScriptObjectTraces(&world->session);
  void** kept = keep + 8;
  kept[0] = newWidget();
  kept[1] = core->newStringLatin1("a string made for the trace");
  kept[2] = ScriptObject::create(namelessVTable, nullptr);
  alignas(16) static char accounted[64];
  memory->namedObjectCreated(accounted, ".mem.bitmap.data", 2048);
  memory->flushAllocations();
  const struct {
    const char* type;
    double size;  // 0: any
  } cases[] = {{"[object Widget]", 0}, {"[class String]", 0}, {"[Unknown]", 0}, {".mem.bitmap.data", 2048}};
  for (const auto& c : cases) {
    std::vector<Created> made = created(c.type);
    ASSERT_FALSE(made.empty()) << c.type;
    if (c.size) EXPECT_EQ(made.back().size, c.size) << c.type;
    EXPECT_EQ(made.back().stackId, 0) << "made outside script code: " << c.type;
  }
  EXPECT_EQ(created(".mem.bitmap.data").back().id, double(memory->maskedId(accounted)));
  memory->deallocation(accounted, 2048);
  std::vector<double> released = deleted();
  ASSERT_FALSE(released.empty());
  EXPECT_EQ(released.back(), double(memory->maskedId(accounted)));
}

// Growing the dynamic-property table of an object whose creation went out is reported as an update of the
// object itself, with its new size.
TEST_F(MemorySamplerTest, AGrownPropertyTableUpdatesItsObject) {
  memory->enableScriptObjectTraces(&world->session);
  auto* gadget = ScriptObject::create(gadgetVTable, nullptr);
  keep[8] = gadget;
  gadget->setAtomProperty(core->internStringLatin1("p0")->toAtom(), intToAtom(0));
  memory->flushAllocations();
  std::vector<Created> made = created("[object Gadget]");
  ASSERT_EQ(made.size(), 1u);
  for (int i = 1; i < 40; i++)
    gadget->setAtomProperty(core->internStringLatin1(("p" + std::to_string(i)).c_str())->toAtom(),
                            intToAtom(i));
  std::vector<tlmtest::Message> updates = sent(".memory.updateObject");
  ASSERT_FALSE(updates.empty());
  diag::TlmGenericObject* last = record(updates.back());
  EXPECT_EQ(number(&last->sealedValue(1)), made[0].id) << "the object, not its table";
  EXPECT_GT(number(&last->sealedValue(2)), made[0].size);
}

// A stack deeper than 128 frames is stored as 128 words whose last is 4294967295.
TEST_F(MemorySamplerTest, ADeepCreationStackEndsWithTheMarker) {
  memory->start(&world->session, false);
  memory->enableScriptObjectTraces(&world->session);
  onLargeStack([&] { atBottomOf(200, [&] { newWidget(); }); });
  memory->flushAllocations();
  std::vector<Created> widgets = created("[object Widget]");
  ASSERT_EQ(widgets.size(), 1u);
  std::vector<uint32_t> group = stackGroups().at(uint32_t(widgets[0].stackId) - 1);
  ASSERT_EQ(group.size(), 128u);
  EXPECT_EQ(group.back(), 4294967295u);
}

// Blocks of the collector: with "allalloctraces" a block below its threshold (by default 1024) is never
// reported; one above it is reported as an internal object while "alloctraces" runs, and its release goes
// out in every case.
TEST_F(MemorySamplerTest, LargeBlocksAreInternalObjects) {
  struct Case {
    const char* what;
    bool scriptTraces;
    int32_t threshold;
    size_t size;
    bool reported, released;
  };
  const int32_t standard = TelemetryMemorySampler::kDefaultThreshold;
  const Case cases[] = {
      {"a small block", true, standard, 512, false, false},
      {"a large block", true, standard, 4096, true, true},
      {"a large block without script traces", false, standard, 4096, false, true},
      {"a small block under a lower threshold, without script traces", false, 256, 512, false, true},
  };
  for (const Case& c : cases) {
    all.clear();
    world->drain();
    if (c.scriptTraces)
      memory->enableScriptObjectTraces(&world->session);
    else
      memory->disableScriptObjectTraces();
    memory->enableAllAllocationTraces(&world->session, c.threshold);
    void* block = gc->alloc(c.size, 0);
    const uint64_t id = memory->maskedId(block);
    memory->flushAllocations();
    std::vector<Created> internal = created("[Internal Object]");
    EXPECT_EQ(internal.size(), c.reported ? 1u : 0u) << c.what;
    if (c.reported && !internal.empty()) {
      EXPECT_GE(internal[0].size, double(c.size)) << c.what;
      EXPECT_EQ(internal[0].id, double(id)) << c.what;
    }
    block = nullptr;
    gc->collect(false, false);
    std::vector<double> released = deleted();
    EXPECT_EQ(released.size(), c.released ? 1u : 0u) << c.what;
    if (c.released && !released.empty()) EXPECT_EQ(released[0], double(id)) << c.what;
  }
}

// A failed stack chunk switches "alloctraces" off with everything it held; the stack sampling goes on,
// and a new start numbers its stacks on.
TEST_F(MemorySamplerTest, AFailedStackChunkSwitchesTheTracesOff) {
  memory->chunksLeft = 0;
  memory->enableScriptObjectTraces(&world->session);
  EXPECT_FALSE(memory->scriptObjectTraces()) << "no first chunk";
  memory->chunksLeft = -1;
  memory->start(&world->session, false);
  memory->enableScriptObjectTraces(&world->session);
  ASSERT_TRUE(memory->scriptObjectTraces());
  EXPECT_EQ(memory->stackChunkCount(), 1u);
  const uint64_t tracing = memory->memoryFootprint();
  memory->disableScriptObjectTraces();
  EXPECT_LT(memory->memoryFootprint() + 1200000, tracing) << "the chunk and the events are counted";
  EXPECT_EQ(memory->stackChunkCount(), 0u);
  EXPECT_TRUE(memory->running());
}

// A stack store chunk that cannot be had in the middle of a run (the first chunk is full) switches
// "alloctraces" off with everything it held: the groups stored so far went out first, the creation that
// needed the chunk and every later one are not traced, and the stack sampling goes on.
TEST_F(MemorySamplerTest, AChunkFailingMidRunEndsTheTracesOnly) {
  memory.reset();
  // Room for 271 words after the scratch area: the groups of depths 40 to 44 (43 to 47 words) fit, the one
  // of depth 45 does not.
  memory = std::make_unique<SteppedMemorySampler>(core.get(), 400);
  memory->start(&world->session, false);
  memory->enableScriptObjectTraces(&world->session);
  const uint64_t tracing = memory->memoryFootprint();
  memory->chunksLeft = 0;
  for (int depth = 40; depth <= 46; depth++) atBottomOf(depth, [&] { newWidget(); });
  EXPECT_FALSE(memory->scriptObjectTraces());
  EXPECT_EQ(memory->stackChunkCount(), 0u);
  EXPECT_EQ(memory->pendingEvents(), 0u);
  EXPECT_LT(memory->memoryFootprint() + 400 * 4 + 60000, tracing) << "the chunk and the events are gone";
  std::vector<std::vector<uint32_t>> groups = stackGroups();
  ASSERT_EQ(groups.size(), 5u) << "sent before the new chunk was asked for";
  EXPECT_EQ(groups.back().size(), 46u);
  EXPECT_TRUE(created("[object Widget]").empty()) << "the pending creations went with the traces";
  newWidget();
  memory->flushAllocations();
  EXPECT_TRUE(created("[object Widget]").empty());

  EXPECT_TRUE(memory->running());
  const uint32_t before = memory->recordCount();
  atBottomOf(2, [] {});
  EXPECT_GT(memory->recordCount(), before) << "samples are still taken";
}

// Nothing the sampler does for itself is traced, nor what runs inside a sample or a flush of samples: here
// a worker's transport, ticked by the flushes its samples force, makes objects. An object made outside is
// traced.
TEST_F(MemorySamplerTest, WorkInsideSamplesAndFlushesIsNotTraced) {
  WorkerIsolates isolates;
  core->setWorkerIsolate(isolates.worker.get());
  memory->start(&world->session, false);
  memory->enableScriptObjectTraces(&world->session);
  int made = 0;
  world->transport.onTick = [&] {
    made++;
    newWidget();
    memory->namedObjectCreated(&made, ".mem.bitmap.data", 64);
  };
  const int ticksBefore = world->transport.ticks;
  int forced = 0;
  memory->afterSample = [&](int) {
    if (memory->callDepth() < 3) return tickMemory();  // down(1), down(0) and the initialiser
    if (++forced > 3) return;
    host::VirtualClock::advanceBy(int64_t{1000001} * 1000);  // the next sample flushes
    memory->tick();
  };
  tickMemory();
  run(recursion(1, 6));
  memory->afterSample = nullptr;
  EXPECT_EQ(forced, 4);
  EXPECT_EQ(world->transport.ticks - ticksBefore, 3);
  EXPECT_GT(made, 0);
  memory->flushSamples();
  memory->flushAllocations();
  EXPECT_TRUE(created("[object Widget]").empty());
  EXPECT_TRUE(created(".mem.bitmap.data").empty());
  world->transport.onTick = nullptr;
  keep[8] = newWidget();
  memory->flushAllocations();
  EXPECT_EQ(created("[object Widget]").size(), 1u);
  core->setWorkerIsolate(nullptr);
}

// The collector has one observer slot: the sampler passes every notification on to the observer it
// replaced (the VM's own sampler, here a counter) and puts it back when it goes.
TEST_F(MemorySamplerTest, TheReplacedObserverStillHearsEverything) {
  struct Counter : QZgc::AllocationObserver {
    void allocation(const void*, size_t) override { allocations++; }
    void deallocation(const void*, size_t) override { deallocations++; }
    void type(const void*, uintptr_t) override { types++; }
    int allocations = 0, deallocations = 0, types = 0;
  } counter;
  memory.reset();
  gc->allocationObserver = &counter;
  memory = std::make_unique<SteppedMemorySampler>(core.get());
  memory->enableScriptObjectTraces(&world->session);
  memory->enableAllAllocationTraces(&world->session, 256);
  keep[8] = newWidget();
  gc->alloc(512, 0);
  gc->collect(false, false);
  EXPECT_GE(counter.allocations, 2);
  EXPECT_GE(counter.types, 1);
  EXPECT_GE(counter.deallocations, 1);
  EXPECT_EQ(created("[object Widget]").size(), 1u) << "and the sampler heard them too";
  EXPECT_FALSE(deleted().empty());
  memory.reset();
  EXPECT_EQ(gc->allocationObserver, &counter);
  gc->allocationObserver = previousObserver;
}

// Destruction gives the collector its previous observer back and leaves the core without a sampler.
TEST_F(MemorySamplerTest, DestructionUndoesTheRegistration) {
  EXPECT_NE(gc->allocationObserver, previousObserver);
  EXPECT_EQ(core->telemetrySampler(), memory.get());
  memory.reset();
  EXPECT_EQ(core->telemetrySampler(), nullptr);
  EXPECT_EQ(gc->allocationObserver, previousObserver);
}

}  // namespace
}  // namespace korvex::testing
