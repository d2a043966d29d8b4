// One telemetry sample over a 64-frame script stack (the capture of the method frames, the numbering of the
// methods and the record, with the batch flushes that every thousandth record brings) against glibc's
// `backtrace` of a 64-frame native stack, in the same run: both are taken at the bottom of one 64-deep native
// recursion whose every level also links a method frame of its own method.
#include <benchmark/benchmark.h>
#include <execinfo.h>

#include <functional>
#include <vector>

#include "bench/compare.h"
#include "bench/diag/null_transport.h"
#include "diag/telemetry/sampler/telemetry_sampler.h"
#include "diag/telemetry/telemetry_session.h"
#include "tests/support/vm_core_env.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/pool_object.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/gc/gc_root.h"

namespace {

constexpr int kDepth = 64;
constexpr int kSamples = 10000;

// Links the frame of envs[level] and goes one level deeper; runs `bottom` below the last one.
__attribute__((noinline)) void descend(korvex::AvmCore* core, korvex::MethodEnv** envs, int level,
                                       const std::function<void()>& bottom) {
  korvex::MethodFrame frame(core, envs[level]);
  if (level + 1 < kDepth)
    descend(core, envs, level + 1, bottom);
  else
    bottom();
  benchmark::DoNotOptimize(&frame);
}

void BM_SampleOf64ScriptFramesVsBacktrace(benchmark::State& state) {
  tarro::support::VmWorld world;
  korvex::AvmCore* core = world.core.get();
  void* keep[kDepth + 1] = {};
  QZgc::GCRoot root(world.gc.get(), keep, sizeof keep);
  auto* pool = korvex::PoolObject::create(core, nullptr, 0);
  keep[kDepth] = pool;
  korvex::MethodEnv* envs[kDepth];
  for (int i = 0; i < kDepth; i++) {
    korvex::MethodInfo* m = korvex::MethodInfo::create(pool, i, korvex::MethodInfo::kNoPosition, 0, nullptr);
    envs[i] = korvex::MethodEnv::create(m, nullptr);
    keep[i] = envs[i];
  }
  tarro::bench::NullTransport transport;
  diag::TelemetrySession session(&transport);
  session.setActive(true);
  diag::TelemetrySampler sampler(core);
  sampler.start(&session, false);
  world.gc->setAllocationCheck(nullptr);
  descend(core, envs, 0, [&] {
    void* addresses[kDepth + 16];
    tarro::bench::compareWithPeer(
        state,
        [&] {
          for (int i = 0; i < kSamples; i++) {
            sampler.tick();
            sampler.sample();
          }
        },
        [&] {
          for (int i = 0; i < kSamples; i++) benchmark::DoNotOptimize(backtrace(addresses, kDepth + 16));
        });
  });
  sampler.stop();
}
BENCHMARK(BM_SampleOf64ScriptFramesVsBacktrace)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
