// What reporting costs when it sends nothing: a span scope on a null session against a bare pair of clock
// readings, and a value whose metric the filter disabled, on an active session, against one recursive lock
// with a hash lookup. Both are ratios in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

#include "bench/compare.h"
#include "bench/diag/null_transport.h"
#include "diag/telemetry/telemetry_session.h"

namespace {

constexpr int kCalls = 1000000;

void BM_ScopeOnNullSession(benchmark::State& state) {
  ::Telemetry* session = nullptr;
  benchmark::DoNotOptimize(session);
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (int i = 0; i < kCalls; i++) {
          TelemetrySpanScope scope(".rend.update", session);
          benchmark::ClobberMemory();
        }
      },
      [&] {
        for (int i = 0; i < kCalls; i++) {
          auto a = std::chrono::steady_clock::now();
          auto b = std::chrono::steady_clock::now();
          benchmark::DoNotOptimize(b - a);
        }
      });
}
BENCHMARK(BM_ScopeOnNullSession)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DisabledMetricOnActiveSession(benchmark::State& state) {
  tarro::bench::NullTransport transport;
  diag::TelemetrySession session(&transport);
  session.setActive(true);
  session.setMetricEnabled(".rend", false);
  std::recursive_mutex mutex;
  std::unordered_map<std::string, bool> verdicts{{".rend.update", false}};
  const std::string key = ".rend.update";
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (int i = 0; i < kCalls; i++) session.writeInt(".rend.update", i);
      },
      [&] {
        for (int i = 0; i < kCalls; i++) {
          std::lock_guard<std::recursive_mutex> hold(mutex);
          benchmark::DoNotOptimize(verdicts.find(key));
        }
      });
}
BENCHMARK(BM_DisabledMetricOnActiveSession)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
