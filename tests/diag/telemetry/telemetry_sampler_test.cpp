// The telemetry sampler over script code interpreted by a VM core: the ticks are driven by the test on the
// virtual clock, 1000 µs apart, and the samples are taken by the interpreter's own safe points (a backward
// branch while the due flag is set). What the sampler sends is decoded by the in-process peer.
#include "diag/telemetry/sampler/telemetry_sampler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "tests/diag/telemetry/session_world.h"
#include "tests/vm/exec/script_program_fixture.h"

namespace korvex::testing {
namespace {

using diag::TelemetrySampler;

// A sampler that runs a step of the test after each sample the core asks for.
class SteppedSampler : public TelemetrySampler {
 public:
  using TelemetrySampler::TelemetrySampler;
  void sample() override {
    TelemetrySampler::sample();
    samples++;
    if (afterSample) afterSample(samples);
  }
  std::function<void(int)> afterSample;
  int samples = 0;
};

// The script's method `down(n)` recurses to n = 0 and there takes `spins` backward branches; the script
// calls down(depth).
std::string recursion(int depth, int spins) {
  return ".method down\n .param * n\n getlocal1\n pushbyte 0\n ifgt Lrec\n pushbyte 0\n setlocal2\nLtop:\n "
         "label\n"
         " getlocal2\n increment_i\n setlocal2\n getlocal2\n pushint " +
         std::to_string(spins) +
         "\n iflt Ltop\n returnvoid\nLrec:\n getlocal0\n getlocal1\n decrement_i\n callpropvoid down, 1\n"
         " returnvoid\n.end\n.script\n .trait method down down\n getlocal0\n pushscope\n getlocal0\n "
         "pushint " +
         std::to_string(depth) + "\n callpropvoid down, 1\n returnvoid\n.end\n";
}

class TelemetrySamplerTest : public ScriptProgramTest {
 protected:
  void SetUp() override {
    ScriptProgramTest::SetUp();
    world = std::make_unique<tlmtest::SessionWorld>();
    sampler = std::make_unique<SteppedSampler>(core.get());
    // Samples are taken at the interpreter's backward branches only, not inside the set-up's allocations.
    gc->setAllocationCheck(nullptr);
  }
  void TearDown() override {
    sampler.reset();
    world.reset();
    ScriptProgramTest::TearDown();
  }
  // One tick, 1000 µs after the previous one.
  void tick(int count = 1) {
    for (int i = 0; i < count; i++) {
      host::VirtualClock::advanceBy(1000000);
      sampler->tick();
    }
  }
  std::vector<tlmtest::Message> sent(const char* metric) {
    std::vector<tlmtest::Message> out;
    for (tlmtest::Message& m : drained())
      if (m.name == metric) out.push_back(m);
    return out;
  }
  std::vector<tlmtest::Message>& drained() {
    std::vector<tlmtest::Message> more = world->drain();
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }
  static diag::TlmGenericObject* record(const tlmtest::Message& m) {
    return static_cast<diag::TlmGenericObject*>(m.member("value")->asCounted());
  }
  static std::vector<uint32_t> callStack(const tlmtest::Message& m) {
    auto* v = static_cast<diag::TlmUintVector*>(record(m)->sealedValue(3).asCounted());
    return std::vector<uint32_t>(v->elements, v->elements + v->count);
  }
  static std::vector<double> tickTimes(const tlmtest::Message& m) {
    const diag::TlmValue& value = record(m)->sealedValue(2);
    if (value.type() == diag::kTlmNull) return {};
    auto* v = static_cast<diag::TlmDoubleVector*>(value.asCounted());
    return std::vector<double>(v->elements, v->elements + v->count);
  }
  static double number(const diag::TlmValue* v) {
    return v->type() == diag::kTlmInteger ? double(v->asInt()) : v->asDouble();
  }
  // The names of a name map, in order.
  static std::vector<std::string> names(const tlmtest::Message& m) {
    auto* bytes = static_cast<diag::TlmMemoryStream*>(m.member("value")->asCounted());
    std::vector<std::string> out;
    std::string current;
    for (uint32_t i = 0; i < bytes->length(); i++) {
      if (bytes->data()[i] == 0) {
        out.push_back(current);
        current.clear();
      } else {
        current += char(bytes->data()[i]);
      }
    }
    return out;
  }

  host::ScopedVirtualClock clock{0};
  std::unique_ptr<tlmtest::SessionWorld> world;
  std::unique_ptr<SteppedSampler> sampler;
  std::vector<tlmtest::Message> all;
};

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

}  // namespace
}  // namespace korvex::testing
