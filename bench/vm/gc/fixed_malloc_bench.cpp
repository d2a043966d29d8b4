// FixedMalloc against glibc malloc on the same request streams: batches of allocations with sizes drawn from
// 8 to 2016 bytes, released in a scrambled order. The reported ratio is FixedMalloc time / malloc time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/compare.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/page_heap.h"

namespace {

QZgc::FixedMalloc* heapOnce() {
  static QZgc::FixedMalloc* fm = [] {
    QZgc::initEntryLock();
    QZgc::HeapConfig config;
    QZgc::GCHeap::create(config);
    return QZgc::FixedMalloc::instance();
  }();
  return fm;
}

struct Stream {
  std::vector<size_t> sizes;
  std::vector<size_t> freeOrder;
};

Stream makeStream(size_t count, size_t maxSize, unsigned seed) {
  std::mt19937 rng(seed);
  Stream s;
  // Small sizes dominate, as they do for the runtime's plain objects.
  std::uniform_int_distribution<size_t> small(8, 128), any(8, maxSize);
  for (size_t i = 0; i < count; i++) s.sizes.push_back(rng() % 4 ? small(rng) : any(rng));
  for (size_t i = 0; i < count; i++) s.freeOrder.push_back(i);
  std::shuffle(s.freeOrder.begin(), s.freeOrder.end(), rng);
  return s;
}

void runMix(benchmark::State& state, size_t maxSize) {
  QZgc::FixedMalloc* fm = heapOnce();
  Stream stream = makeStream(size_t(state.range(0)), maxSize, 42);
  std::vector<void*> slots(stream.sizes.size());
  auto project = [&] {
    for (size_t i = 0; i < slots.size(); i++) slots[i] = fm->alloc(stream.sizes[i]);
    for (size_t i : stream.freeOrder) fm->free(slots[i]);
    benchmark::ClobberMemory();
  };
  auto peer = [&] {
    for (size_t i = 0; i < slots.size(); i++) slots[i] = std::malloc(stream.sizes[i]);
    for (size_t i : stream.freeOrder) std::free(slots[i]);
    benchmark::ClobberMemory();
  };
  tarro::bench::compareWithPeer(state, project, peer);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(slots.size()));
}

void BM_FixedMallocSmallMix(benchmark::State& state) {
  runMix(state, 256);
}
void BM_FixedMallocFullMix(benchmark::State& state) {
  runMix(state, 2016);
}

}  // namespace

BENCHMARK(BM_FixedMallocSmallMix)->Arg(256)->Arg(4096)->UseManualTime();
BENCHMARK(BM_FixedMallocFullMix)->Arg(256)->Arg(4096)->UseManualTime();

BENCHMARK_MAIN();
