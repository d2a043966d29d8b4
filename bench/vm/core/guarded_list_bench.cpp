// The guarded lists against std::vector: appending (checked length, quarter growth, FixedMalloc blocks) and
// summing through the unchecked element read.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/compare.h"
#include "vm/core/guarded_list.h"
#include "vm/gc/page_heap.h"

namespace {

// Plain lists take their storage from FixedMalloc inside the page heap.
void startHeap() {
  korvex::initRandomCookies();
  if (QZgc::GCHeap::instance()) return;
  QZgc::initEntryLock();
  QZgc::GCHeap::create(QZgc::HeapConfig());
}

void BM_DataListAddVsVector(benchmark::State& state) {
  startHeap();
  const int n = int(state.range(0));
  tarro::bench::compareWithPeer(
      state,
      [&] {
        korvex::DataList<double> list(nullptr);
        for (int i = 0; i < n; i++) list.add(i);
        benchmark::DoNotOptimize(list.get(0));
      },
      [&] {
        std::vector<double> v;
        for (int i = 0; i < n; i++) v.push_back(i);
        benchmark::DoNotOptimize(v[0]);
      });
}
BENCHMARK(BM_DataListAddVsVector)->Arg(64)->Arg(1 << 16)->UseManualTime();

void BM_DataListSumVsVector(benchmark::State& state) {
  startHeap();
  const int n = int(state.range(0));
  korvex::DataList<int32_t> list(nullptr);
  std::vector<int32_t> v;
  for (int i = 0; i < n; i++) list.add(i), v.push_back(i);
  tarro::bench::compareWithPeer(
      state,
      [&] {
        int64_t sum = 0;
        const uint32_t len = list.length();
        for (uint32_t i = 0; i < len; i++) sum += list.get(i);
        benchmark::DoNotOptimize(sum);
      },
      [&] {
        int64_t sum = 0;
        for (int32_t x : v) sum += x;
        benchmark::DoNotOptimize(sum);
      });
}
BENCHMARK(BM_DataListSumVsVector)->Arg(1 << 16)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
