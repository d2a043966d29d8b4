// The collector against the Boehm collector in the same process: allocation throughput of short-lived binary
// trees with a tenth of them retained, and a full collection of a 100 MB linked graph (with the mark-start
// pause, the longest incremental mark slice and the final mark pause of the same graph as counters, in the
// policy's slices and in the fixed 1 ms ones). The ratio is our time over the peer's.
#include <gc.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "bench/compare.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/page_heap.h"

namespace {

using QZgc::GC;

struct Node {
  Node* left;
  Node* right;
};

GC* collector() {
  static GC* gc = [] {
    QZgc::initEntryLock();
    QZgc::HeapConfig config;
    QZgc::GCHeap::create(config);
    GC_INIT();
    auto* g = new GC(QZgc::GCHeap::instance(), QZgc::CollectorConfig{});
    new QZgc::GCEnterGuard(g);  // entered for the whole run
    return g;
  }();
  return gc;
}

constexpr int kTreeDepth = 8;
constexpr int kTreesPerBatch = 100;
constexpr size_t kRing = 64;

template <typename Alloc>
Node* tree(int depth, Alloc& alloc) {
  // Bottom up: a node is written only while it is new, as the mutator of an unbarriered heap must.
  Node* l = depth > 0 ? tree(depth - 1, alloc) : nullptr;
  Node* r = depth > 0 ? tree(depth - 1, alloc) : nullptr;
  Node* n = alloc();
  n->left = l;
  n->right = r;
  return n;
}

void BM_ShortLivedTrees(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  GC* gc = collector();
  std::vector<uintptr_t> ours(kRing);
  QZgc::GCRoot root(gc, ours.data(), ours.size() * sizeof(uintptr_t));
  static Node** peerRing = nullptr;
  peerRing = static_cast<Node**>(GC_MALLOC(kRing * sizeof(Node*)));
  size_t cursor = 0;
  auto ourAlloc = [&] { return static_cast<Node*>(gc->alloc(size, QZgc::kZero | QZgc::kContainsPointers)); };
  auto peerAlloc = [&] { return static_cast<Node*>(GC_MALLOC(size)); };
  auto project = [&] {
    for (int t = 0; t < kTreesPerBatch; t++) {
      Node* n = tree(kTreeDepth, ourAlloc);
      if (t % 10 == 0) ours[cursor++ % kRing] = reinterpret_cast<uintptr_t>(n);
      benchmark::DoNotOptimize(n);
    }
  };
  size_t peerCursor = 0;
  auto peer = [&] {
    for (int t = 0; t < kTreesPerBatch; t++) {
      Node* n = tree(kTreeDepth, peerAlloc);
      if (t % 10 == 0) peerRing[peerCursor++ % kRing] = n;
      benchmark::DoNotOptimize(n);
    }
  };
  tarro::bench::compareWithPeer(state, project, peer);
  state.SetItemsProcessed(int64_t(state.iterations()) * kTreesPerBatch * ((2 << kTreeDepth) - 1));
  peerRing = nullptr;
}

// A linked graph of 64-byte nodes: each points to its predecessor and to a random earlier node.
constexpr size_t kGraphBytes = size_t{100} << 20;
constexpr size_t kGraphNodes = kGraphBytes / 64;

template <typename Alloc>
Node* graph(Alloc& alloc) {
  std::mt19937 rng(7);
  std::vector<Node*> nodes;
  nodes.reserve(kGraphNodes);
  Node* last = nullptr;
  for (size_t i = 0; i < kGraphNodes; i++) {
    Node* n = alloc();
    n->left = last;
    n->right = i ? nodes[rng() % i] : nullptr;
    nodes.push_back(n);
    last = n;
  }
  return last;
}

void BM_FullCollectionOf100MBGraph(benchmark::State& state) {
  GC* gc = collector();
  uintptr_t ourRoot = 0;
  QZgc::GCRoot root(gc, &ourRoot, sizeof ourRoot);
  static Node* peerRoot = nullptr;
  {
    auto ourAlloc = [&] { return static_cast<Node*>(gc->alloc(64, QZgc::kZero | QZgc::kContainsPointers)); };
    auto peerAlloc = [&] { return static_cast<Node*>(GC_MALLOC(64)); };
    gc->setModeForTesting(GC::kModeDisabled);  // building the graph is not what is measured
    ourRoot = reinterpret_cast<uintptr_t>(graph(ourAlloc));
    gc->setModeForTesting(GC::kModeIncremental);
    GC_disable();
    peerRoot = graph(peerAlloc);
    GC_enable();
    benchmark::DoNotOptimize(peerRoot);
  }
  auto project = [&] { gc->collect(false, true); };
  auto peer = [&] { GC_gcollect(); };
  tarro::bench::compareWithPeer(state, project, peer);

  // The same graph marked incrementally, in the policy's 5 ms slices and then in the fixed 1 ms slices.
  QZgc::CollectionPolicy& policy = gc->policy();
  double tps = static_cast<double>(QZgc::ticksPerSecond());
  auto markInSlices = [&](const char* startCounter, const char* sliceCounter, const char* finalMarkCounter) {
    gc->startIncrementalMark();
    while (!gc->markStack().isEmpty()) {
      policy.setBudgetForTesting(0, policy.increment(), policy.remainder());
      gc->incrementalMark();
    }
    gc->finishIncrementalMark(false, true);
    state.counters[startCounter] =
        static_cast<double>(policy.phaseMaxThisCycle(QZgc::CollectionPolicy::kPhaseMarkStart)) * 1000.0 / tps;
    state.counters[sliceCounter] =
        static_cast<double>(policy.phaseMaxThisCycle(QZgc::CollectionPolicy::kPhaseMarkSlice)) * 1000.0 / tps;
    state.counters[finalMarkCounter] =
        static_cast<double>(policy.phaseMaxThisCycle(QZgc::CollectionPolicy::kPhaseFinalMark)) * 1000.0 / tps;
  };
  markInSlices("mark_start_ms", "longest_slice_ms", "final_mark_ms");
  gc->finishLazySweep();
  gc->setFixedMarkSliceForTesting(true);
  markInSlices("mark_start_1ms_ms", "longest_1ms_slice_ms", "final_mark_1ms_ms");
  gc->setFixedMarkSliceForTesting(false);
  ourRoot = 0;
  peerRoot = nullptr;
  benchmark::DoNotOptimize(peerRoot);
  gc->collect(false, true);
  GC_gcollect();
}

}  // namespace

BENCHMARK(BM_ShortLivedTrees)->Arg(32)->Arg(64)->Arg(128)->UseManualTime();
BENCHMARK(BM_FullCollectionOf100MBGraph)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
