// The world of the telemetry sampler's tests: a sampler on a VM core that interprets assembled scripts, a
// session whose peer decodes what the sampler sent, ticks driven by the test on the virtual clock, and a
// recursive script whose bottom takes samples at its backward branches.
#pragma once

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diag/telemetry/sampler/telemetry_sampler.h"
#include "platform/host/clock.h"
#include "tests/diag/telemetry/session_world.h"
#include "tests/vm/exec/script_program_fixture.h"
#include "tests/vm/lib/isolate_fixture.h"

namespace korvex::testing {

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
inline std::string recursion(int depth, int spins) {
  return ".method down\n .param * n\n getlocal1\n pushbyte 0\n ifgt Lrec\n pushbyte 0\n setlocal2\nLtop:\n "
         "label\n"
         " getlocal2\n increment_i\n setlocal2\n getlocal2\n pushint " +
         std::to_string(spins) +
         "\n iflt Ltop\n returnvoid\nLrec:\n getlocal0\n getlocal1\n decrement_i\n callpropvoid down, 1\n"
         " returnvoid\n.end\n.script\n .trait method down down\n getlocal0\n pushscope\n getlocal0\n "
         "pushint " +
         std::to_string(depth) + "\n callpropvoid down, 1\n returnvoid\n.end\n";
}

// A running primordial isolate and a worker isolate of it (neither runs a thread), for a core that stands
// for the worker's; shut down at the end of the scope.
struct WorkerIsolates {
  WorkerIsolates()
      : aggregate(new Aggregate([](int32_t id, int32_t parent, Aggregate* a) -> WorkerIsolate* {
          return new FakeIsolate(id, parent, a);
        })),
        primordial(aggregate->newIsolate(nullptr)) {
    aggregate->setState(primordial.get(), kIsolateRunning);
    worker = FixedHeapRef<WorkerIsolate>(aggregate->newIsolate(primordial.get()));
  }
  ~WorkerIsolates() {
    aggregate->requestShutdown();
    aggregate->finishIsolate(primordial.get());
    aggregate->waitForAll();
  }
  FixedHeapRef<Aggregate> aggregate;
  FixedHeapRef<WorkerIsolate> primordial;
  FixedHeapRef<WorkerIsolate> worker;
};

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
  // Ticks `interval` µs apart.
  void tick(int count = 1, int64_t interval = 1000) {
    for (int i = 0; i < count; i++) {
      host::VirtualClock::advanceBy(interval * 1000);
      sampler->tick();
    }
  }
  // Runs down(depth) with `spins` samples at its bottom (the frames of depth + 1 calls and the initialiser),
  // the first due by one tick: `step(k)` runs after the k-th of them. Samples before the bottom (the
  // verifier's safe points) take one tick each. The number of bottom samples.
  int runToBottom(int depth, int spins, const std::function<void(int)>& step) {
    uint32_t bottom = std::min<uint32_t>(uint32_t(depth) + 2, TelemetrySampler::kMaxFrames + 1);
    int atBottom = 0;
    sampler->afterSample = [&](int) {
      if (sampler->callDepth() < bottom) return tick();
      step(++atBottom);
    };
    tick();
    run(recursion(depth, spins + 1));
    sampler->afterSample = nullptr;
    return atBottom;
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

  // Runs body on a thread with a 256 MB stack (a debug frame of the interpreter takes tens of kilobytes),
  // with the collector entered there meanwhile.
  void onLargeStack(const std::function<void()>& body) {
    guard.reset();
    struct Call {
      QZgc::GC* gc;
      const std::function<void()>* body;
    } call{gc.get(), &body};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, size_t{256} << 20);
    pthread_t thread;
    auto entry = [](void* p) -> void* {
      auto* c = static_cast<Call*>(p);
      QZgc::GCEnterGuard entered(c->gc);
      (*c->body)();
      return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, entry, &call), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    guard = std::make_unique<QZgc::GCEnterGuard>(gc.get());
  }
  // The values sent under a metric, as numbers.
  std::vector<double> values(const char* metric) {
    std::vector<double> out;
    for (tlmtest::Message& m : sent(metric)) out.push_back(number(m.member("value")));
    return out;
  }

  host::ScopedVirtualClock clock{0};
  std::unique_ptr<tlmtest::SessionWorld> world;
  std::unique_ptr<SteppedSampler> sampler;
  std::vector<tlmtest::Message> all;
};

}  // namespace korvex::testing
