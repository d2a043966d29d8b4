// The cost of barriered stores: a collected-pointer member store (outside marking, the common case: one
// flag test) against a plain pointer store, and a counted member store (count changes and the zero-count
// table) against assigning a std::shared_ptr. The ratio is our time over the peer's.
#include <benchmark/benchmark.h>

#include <memory>
#include <new>
#include <vector>

#include "bench/compare.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/page_heap.h"
#include "vm/gc/rc_object.h"

namespace {

using QZgc::GC;

GC* collector() {
  static GC* gc = [] {
    QZgc::initEntryLock();
    QZgc::GCHeap::create(QZgc::HeapConfig());
    auto* g = new GC(QZgc::GCHeap::instance(), QZgc::CollectorConfig{});
    new QZgc::GCEnterGuard(g);  // entered for the whole run
    return g;
  }();
  return gc;
}

constexpr size_t kSlots = 128;
constexpr int kRounds = 64;

struct Leaf : QZgc::RCObject {};

struct Members : QZgc::GCObject {
  QZgc::GCMember<Leaf> ptr[kSlots];
  QZgc::RCMember<Leaf> rc[kSlots];
};

Members* members(GC* gc) {
  return new (gc->alloc(sizeof(Members), QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize)) Members;
}

void BM_PointerMemberStore(benchmark::State& state) {
  GC* gc = collector();
  Members* m = members(gc);
  Leaf* values[2] = {QZgc::newRC<Leaf>(gc), QZgc::newRC<Leaf>(gc)};
  std::vector<Leaf*> plain(kSlots);
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (int r = 0; r < kRounds; r++)
          for (size_t i = 0; i < kSlots; i++) m->ptr[i] = values[(i + r) & 1];
        benchmark::DoNotOptimize(m);
      },
      [&] {
        for (int r = 0; r < kRounds; r++)
          for (size_t i = 0; i < kSlots; i++) {
            plain[i] = values[(i + r) & 1];
            benchmark::ClobberMemory();
          }
      });
  state.SetItemsProcessed(state.iterations() * kSlots * kRounds);
}
BENCHMARK(BM_PointerMemberStore)->UseManualTime();

void BM_CountedMemberStore(benchmark::State& state) {
  GC* gc = collector();
  Members* m = members(gc);
  Leaf* values[2] = {QZgc::newRC<Leaf>(gc), QZgc::newRC<Leaf>(gc)};
  std::shared_ptr<int> shared[2] = {std::make_shared<int>(1), std::make_shared<int>(2)};
  std::vector<std::shared_ptr<int>> peers(kSlots);
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (int r = 0; r < kRounds; r++)
          for (size_t i = 0; i < kSlots; i++) m->rc[i] = values[(i + r) & 1];
        benchmark::DoNotOptimize(m);
      },
      [&] {
        for (int r = 0; r < kRounds; r++)
          for (size_t i = 0; i < kSlots; i++) peers[i] = shared[(i + r) & 1];
        benchmark::DoNotOptimize(peers.data());
      });
  state.SetItemsProcessed(state.iterations() * kSlots * kRounds);
}
BENCHMARK(BM_CountedMemberStore)->UseManualTime();

}  // namespace
BENCHMARK_MAIN();
