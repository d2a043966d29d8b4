// Marking: conservative words from the heap and from the stack, root ranges scanned in pieces, exact tracing
// through cursors, and recovery when the mark stack cannot grow.
#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "gc_fixture.h"

namespace QZgc::testing {
namespace {

class MarkTest : public CollectorTest {
 protected:
  // Marks a word as the marker would, then reports whether the object ended up marked; marks are cleared
  // again.
  bool keptBy(uintptr_t word, bool interior, const void* object) {
    gc->markConservative(word, interior);
    gc->drainMarkStack();
    bool marked = isMarked(object);
    gc->clearMarks();
    return marked;
  }
};

TEST_F(MarkTest, ConservativeWordsDesignateStartsOrInteriors) {
  makeCollector();
  auto* small = static_cast<char*>(gc->alloc(64, kContainsPointers));
  auto* large = static_cast<char*>(gc->alloc(3 * 4096, kContainsPointers));
  struct Case {
    const char* what;
    uintptr_t word;
    bool interior, kept;
    const void* object;
  };
  const Case cases[] = {
      {"small start", uintptr_t(small), false, true, small},
      {"small start + 8", uintptr_t(small + 8), false, true, small},
      {"small start + 8 tagged", uintptr_t(small + 8) | 2, false, true, small},
      {"small start + 16 from the heap", uintptr_t(small + 16), false, false, small},
      {"small start + 16 from the stack", uintptr_t(small + 16), true, true, small},
      {"large start", uintptr_t(large), false, true, large},
      {"large start + 8 from the heap", uintptr_t(large + 8), false, false, large},
      {"large header from the stack", uintptr_t(large - 8), true, false, large},
      {"large continuation from the stack", uintptr_t(large + 5000), true, true, large},
      {"large continuation from the heap", uintptr_t(large + 5000), false, false, large},
  };
  for (const auto& c : cases) EXPECT_EQ(keptBy(c.word, c.interior, c.object), c.kept) << c.what;
}

TEST_F(MarkTest, AtomsMarkObjectStringNamespaceAndDoubleTags) {
  makeCollector();
  void* p = gc->alloc(16, 0);
  const std::pair<uint64_t, bool> cases[] = {{1, true},  {2, true}, {3, true}, {5, false},
                                             {6, false}, {7, true}, {0, false}};
  for (auto [tag, marks] : cases) {
    gc->markAtom(reinterpret_cast<uint64_t>(p) | tag);
    EXPECT_EQ(isMarked(p), marks) << tag;
    gc->clearMarks();
  }
  gc->markAtom(4);  // undefined: its pointer part is null
}

TEST_F(MarkTest, HeapWordsKeepOnlyStartsAndStartPlusEight) {
  makeCollector();
  WordRoot root(gc.get());
  auto* holder = static_cast<uintptr_t*>(gc->alloc(64, kZero | kContainsPointers));
  root.set(0, holder);
  char* kept = static_cast<char*>(gc->alloc(64, kContainsPointers));
  char* lost = static_cast<char*>(gc->alloc(64, kContainsPointers));
  holder[0] = uintptr_t(kept + 8);
  holder[1] = uintptr_t(lost + 16);
  gc->collect(false, true);
  EXPECT_FALSE(isFree(kept));
  EXPECT_TRUE(isFree(lost));
}

// A scanned object's heap words are designated a few words after they are read, while the next ones are
// fetched: however many candidates an object holds, and however its nested holders interleave with them,
// every one is designated and nothing else is.
TEST_F(MarkTest, EveryHeapWordOfAScannedObjectIsDesignated) {
  makeCollector(GC::kModeIncremental, false);  // a stress collection's stack scan would keep the lost ones
  WordRoot root(gc.get());
  for (size_t candidates : {size_t{1}, size_t{3}, size_t{4}, size_t{5}, size_t{9}, size_t{29}}) {
    SCOPED_TRACE(candidates);
    auto* holder = static_cast<uintptr_t*>(gc->alloc(30 * 8, kZero | kContainsPointers));
    root.set(0, holder);
    std::vector<char*> kept;
    std::vector<char*> lost;
    for (size_t i = 0; i < candidates; i++) {
      if (i % 3 == 1) {
        // A nested holder scanned at once, with candidates of its own.
        auto* inner = static_cast<uintptr_t*>(gc->alloc(64, kZero | kContainsPointers));
        for (size_t j = 0; j < 6; j++) {
          kept.push_back(static_cast<char*>(gc->alloc(32, kContainsPointers)));
          inner[j] = uintptr_t(kept.back());
        }
        kept.push_back(reinterpret_cast<char*>(inner));
        holder[i] = uintptr_t(inner) + 8;
      } else if (i % 3 == 2) {
        lost.push_back(static_cast<char*>(gc->alloc(64, kContainsPointers)));
        holder[i] = uintptr_t(lost.back()) + 16;  // not a start: designates nothing
      } else {
        kept.push_back(static_cast<char*>(gc->alloc(48, 0)));
        holder[i] = uintptr_t(kept.back());
      }
    }
    holder[29] = 12345;  // outside the heap
    gc->collect(false, true);
    for (char* k : kept) EXPECT_FALSE(isFree(k));
    for (char* l : lost) EXPECT_TRUE(isFree(l));
  }
}

__attribute__((noinline)) void collectWithInteriorPointerOnStack(GC* gc, char* object) {
  char* volatile interior = object + 24;
  gc->collect(true, true);
  asm volatile("" : : "r"(interior) : "memory");
}

TEST_F(MarkTest, StackScanKeepsInteriorPointers) {
  makeCollector();
  auto* p = static_cast<char*>(gc->alloc(64, kContainsPointers));
  collectWithInteriorPointerOnStack(gc.get(), p);
  EXPECT_FALSE(isFree(p));
}

TEST_F(MarkTest, LargeRootRangesGetAProtectorAndARemainder) {
  makeCollector();
  // Root memory has its exact size (asked through the root's virtual size) and is marked in pass 1.
  const std::pair<size_t, uint32_t> cases[] = {{1968, 0}, {1969, 6}, {5000, 6}};
  for (auto [bytes, entries] : cases) {
    void* memory = gc->allocRootMemory(bytes);
    gc->markRoots(false, 1);
    // The alloca stack's first segment is root memory too, but only 1000 bytes.
    EXPECT_EQ(gc->markStack().count(), entries) << bytes;
    if (entries) {
      EXPECT_EQ(gc->markStack().peek(), kTagRootRest);
    }
    gc->drainMarkStack();
    EXPECT_TRUE(gc->markStack().isEmpty());
    gc->clearRootSentinels();
    gc->clearMarks();
    gc->freeRootMemory(memory);
  }
}

TEST_F(MarkTest, RescanningARootMakesItsOlderPiecesDead) {
  makeCollector();
  std::vector<uintptr_t> words(1000);
  GCRoot root(gc.get(), words.data(), words.size() * 8);
  gc->markRoots(false, 0);
  gc->markRoots(false, 0);  // the older protector and remainder are overwritten with the dead entry
  uint32_t live = 0;
  while (!gc->markStack().isEmpty()) {
    uintptr_t top = gc->markStack().peek();
    if ((top & 3) == 0) {
      EXPECT_TRUE(top == 0 || top == reinterpret_cast<uintptr_t>(gc->emptyWeakRef()));
      gc->markStack().pop();
    } else {
      uintptr_t w[4];
      gc->markStack().popGroup(w);
      live++;
    }
  }
  EXPECT_EQ(live, 2u);  // one protector and one remainder
  gc->clearRootSentinels();
  gc->clearMarks();
}

TEST_F(MarkTest, LargeRootRangeScannedInPiecesFindsEveryPointer) {
  makeCollector();
  std::vector<uintptr_t> words(2000);
  GCRoot root(gc.get(), words.data(), words.size() * 8);
  std::vector<TracedNode*> nodes;
  for (size_t i = 0; i < words.size(); i += 97) {
    nodes.push_back(node());
    words[i] = reinterpret_cast<uintptr_t>(nodes.back());
  }
  gc->collect(false, true);
  for (TracedNode* n : nodes) EXPECT_FALSE(isFree(n));
}

TEST_F(MarkTest, ExactObjectsAreTracedThroughCursors) {
  makeCollector();
  WordRoot root(gc.get());
  FanOut* f = fanOut(1000);
  root.set(0, f);
  FanOut::cursorZeroCalls = 0;
  gc->collect(false, true);
  EXPECT_EQ(FanOut::cursorZeroCalls, 1);
  for (uint32_t i = 0; i < f->count; i++) ASSERT_FALSE(isFree(f->children[i]->right)) << i;
  EXPECT_EQ(LargeBlock::of(f)->tracedInPieces, 0);
}

// Exact tracing loses nothing: a small object whose tracer reports more work is traced through every later
// cursor at once, and one tracer call that queues more objects than a mark-stack segment holds (510 entries)
// gets the objects past the segment's end onto new segments.
TEST_F(MarkTest, TracersReportingMoreWorkOrQueueingPastASegmentLoseNothing) {
  struct Case {
    uint32_t children;
    size_t perCursor;
    bool small;
  };
  const Case cases[] = {{20, 3, true}, {1600, 1600, false}};
  makeCollector();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.children);
    WordRoot root(gc.get());
    FanOut* f = fanOut(c.children);
    EXPECT_EQ(gc->pageKind(f) == kPageSmallBlock, c.small);
    root.set(0, f);
    FanOut::perCursor = c.perCursor;
    FanOut::cursorZeroCalls = 0;
    gc->collect(false, true);
    FanOut::perCursor = 250;
    EXPECT_EQ(FanOut::cursorZeroCalls, 1);
    for (uint32_t i = 0; i < f->count; i++) {
      ASSERT_FALSE(isFree(f->children[i])) << i;
      ASSERT_FALSE(isFree(f->children[i]->left)) << i;
      ASSERT_FALSE(isFree(f->children[i]->right)) << i;
    }
  }
}

TEST_F(MarkTest, FailedMarkStackPagesStillFindEveryReachableObject) {
  makeCollector();
  WordRoot root(gc.get());
  FanOut* f = fanOut(3000);
  TracedNode* chain = nullptr;
  for (int i = 0; i < 2000; i++) chain = node(chain);
  root.set(0, f);
  root.set(1, chain);
  // A wide root: each of its nodes pushes two children, well beyond one mark-stack segment.
  WordRoot wide(gc.get(), 700);
  for (int i = 0; i < 700; i++) wide.set(i, node(node(), node()));
  TracedNode* unreachable = node(node());
  void* unreachableChild = unreachable->left;
  unreachable = nullptr;

  int failures = 0;
  gc->testKnobs().failPageRequest = [&](PageRequest kind) {
    return kind == PageRequest::kMarkStack && ++failures;
  };
  FanOut::cursorZeroCalls = 0;
  gc->collect(false, true);
  EXPECT_GT(failures, 0);
  // A continuation that could not be pushed is traced again from cursor 0 by the overflow rescan.
  EXPECT_GT(FanOut::cursorZeroCalls, 1);
  for (uint32_t i = 0; i < f->count; i++) {
    ASSERT_FALSE(isFree(f->children[i])) << i;
    ASSERT_FALSE(isFree(f->children[i]->left)) << i;
  }
  int length = 0;
  for (TracedNode* n = chain; n; n = n->left) {
    ASSERT_FALSE(isFree(n));
    length++;
  }
  EXPECT_EQ(length, 2000);
  for (int i = 0; i < 700; i++)
    ASSERT_FALSE(isFree(reinterpret_cast<TracedNode*>(wide.slots[i])->right)) << i;
  EXPECT_TRUE(isFree(unreachableChild));
  EXPECT_FALSE(gc->overflowed());
}

TEST_F(MarkTest, IncrementalMarkingFinishesOverSeveralSlices) {
  makeCollector();
  WordRoot root(gc.get());
  TracedNode* chain = nullptr;
  for (int i = 0; i < 5000; i++) chain = node(chain);
  root.set(0, chain);
  gc->startIncrementalMark();
  EXPECT_TRUE(gc->isMarking());
  while (!gc->markStack().isEmpty()) gc->incrementalMark();
  gc->finishIncrementalMark(false, true);
  EXPECT_FALSE(gc->isMarking());
  for (TracedNode* n = chain; n; n = n->left) ASSERT_FALSE(isFree(n));
}

// A clock on which every read takes 50 microseconds, so that time passes with the marking work between reads.
uint64_t steppedNow = 0;
uint64_t steppedReads = 0;
uint64_t steppedClock() {
  steppedReads++;
  return steppedNow += ticksPerSecond() / 20000;
}

// Marks in fixed 1 ms slices on the stepped clock, from the mark start until the mark stack is empty, and
// answers the number of slices. In every slice the objects marked between two clock reads stay few, and
// the slice ends by its millisecond.
int markInSteppedSlices(GC* gc) {
  CollectionPolicy& policy = gc->policy();
  policy.setClockForTesting(steppedClock);
  gc->setFixedMarkSliceForTesting(true);
  uint64_t sliceTicks = ticksPerSecond() / 1000;
  int slices = 0;
  for (bool first = true; first || !gc->markStack().isEmpty(); first = false) {
    uint64_t objects = policy.objectsMarked();
    uint64_t reads = steppedReads;
    if (first) {
      gc->startIncrementalMark();
    } else {
      gc->incrementalMark();
    }
    slices++;
    EXPECT_LE(policy.objectsMarked() - objects, 400 * (steppedReads - reads)) << "slice " << slices;
    EXPECT_LE(policy.phaseMaxThisCycle(CollectionPolicy::kPhaseMarkSlice), sliceTicks) << "slice " << slices;
    if (::testing::Test::HasFailure()) break;
  }
  gc->setFixedMarkSliceForTesting(false);
  policy.setClockForTesting(&monotonicTicks);
  return slices;
}

TEST_F(MarkTest, SlicesEndByTheirDeadlineEvenInsideACascadeOfDirectScans) {
  // Conservatively scanned trees shallower than the direct-scan depth: each is one cascade of direct scans
  // from its root, which used to run to its end inside the mark start or a single slice.
  makeCollector(GC::kModeIncremental, false);
  auto conservativeTree = [&](auto& self, int depth) -> uintptr_t* {
    auto* n = static_cast<uintptr_t*>(gc->alloc(2 * sizeof(uintptr_t), kZero | kContainsPointers));
    if (depth > 0) {
      n[0] = reinterpret_cast<uintptr_t>(self(self, depth - 1));
      n[1] = reinterpret_cast<uintptr_t>(self(self, depth - 1));
    }
    return n;
  };
  auto forEachNode = [](auto& self, uintptr_t* n, const auto& visit) -> void {
    visit(n);
    if (n[0]) self(self, reinterpret_cast<uintptr_t*>(n[0]), visit);
    if (n[1]) self(self, reinterpret_cast<uintptr_t*>(n[1]), visit);
  };
  constexpr int kDepth = 13;  // 16383 nodes
  WordRoot root(gc.get());
  uintptr_t* kept = conservativeTree(conservativeTree, kDepth);
  uintptr_t* dropped = conservativeTree(conservativeTree, 6);
  root.set(0, kept);
  std::vector<uintptr_t*> droppedNodes;
  forEachNode(forEachNode, dropped, [&](uintptr_t* n) { droppedNodes.push_back(n); });

  int slices = markInSteppedSlices(gc.get());
  ASSERT_FALSE(HasFailure());
  EXPECT_GT(slices, 8);
  // Whatever a cut cascade left over was queued: the slices alone marked the whole tree, and only it.
  size_t count = 0;
  forEachNode(forEachNode, kept, [&](uintptr_t* n) {
    ASSERT_TRUE(isMarked(n));
    count++;
  });
  EXPECT_EQ(count, (size_t{2} << kDepth) - 1);
  for (uintptr_t* n : droppedNodes) ASSERT_FALSE(isMarked(n));
  gc->finishIncrementalMark(false, true);
  gc->finishLazySweep();
  forEachNode(forEachNode, kept, [&](uintptr_t* n) { ASSERT_FALSE(isFree(n)); });
}

// Conservatively scanned graphs of small objects, wider than the objects that marking scans directly at a
// time (the rest go to the mark stack), some with shared nodes: every reachable object is marked and counted
// once and nothing unreachable is marked, whether marking runs in one go or in 1 ms slices that stop it in
// the middle of its direct scans; with a mark stack that cannot grow, the collection still keeps exactly the
// reachable objects.
TEST_F(MarkTest, ConservativeGraphsAreMarkedWholeAndEachObjectOnce) {
  enum class Run { kWhole, kSlices, kNoStackPages };
  struct Graph {
    std::vector<uintptr_t*> roots;
    std::vector<uintptr_t*> reachable;
  };
  // A conservatively scanned object of the given words (from the collector of the run); link stores a pointer
  // in one.
  auto make = [&](size_t words) {
    return static_cast<uintptr_t*>(gc->alloc(words * sizeof(uintptr_t), kZero | kContainsPointers));
  };
  auto link = [](uintptr_t* from, size_t i, const uintptr_t* to) {
    from[i] = reinterpret_cast<uintptr_t>(to);
  };
  struct Case {
    const char* name;
    std::function<Graph()> build;
  };
  const Case cases[] = {
      // The root names the hubs; each fan-out is found in a hub's direct scan and finds its 100 leaves.
      {"600 hubs of fan-outs of 100 sharing 2000 leaves",
       [&] {
         Graph g;
         std::vector<uintptr_t*> leaves;
         for (int i = 0; i < 2000; i++) leaves.push_back(make(2));
         g.reachable = leaves;
         for (size_t i = 0; i < 600; i++) {
           uintptr_t* f = make(100);
           for (size_t j = 0; j < 100; j++) link(f, j, leaves[(i * 7 + j * 13) % 2000]);
           uintptr_t* hub = make(1);
           link(hub, 0, f);
           g.roots.push_back(hub);
           g.reachable.push_back(hub);
           g.reachable.push_back(f);
         }
         return g;
       }},
      {"a chain of 3000 with a leaf on each",
       [&] {
         Graph g;
         uintptr_t* next = nullptr;
         for (int i = 0; i < 3000; i++) {
           uintptr_t* n = make(3);
           link(n, 0, next);
           link(n, 2, make(1));
           g.reachable.push_back(n);
           g.reachable.push_back(reinterpret_cast<uintptr_t*>(n[2]));
           next = n;
         }
         g.roots.push_back(next);
         return g;
       }},
      {"a binary tree of depth 12",
       [&] {
         Graph g;
         auto tree = [&](auto& self, int depth) -> uintptr_t* {
           uintptr_t* n = make(2);
           g.reachable.push_back(n);
           if (depth > 0) {
             link(n, 0, self(self, depth - 1));
             link(n, 1, self(self, depth - 1));
           }
           return n;
         };
         g.roots.push_back(tree(tree, 12));
         return g;
       }},
  };
  for (const Case& c : cases) {
    for (Run run : {Run::kWhole, Run::kSlices, Run::kNoStackPages}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", run " << static_cast<int>(run));
      makeCollector(GC::kModeIncremental, false);
      WordRoot root(gc.get(), 600);
      // What the root range and the collector's own objects count, from a single object.
      auto startAndDrain = [&] {
        gc->startIncrementalMark();
        gc->drainMarkStack();
      };
      root.set(0, make(1));
      uint64_t before = gc->policy().objectsMarked();
      startAndDrain();
      const uint64_t baseline = gc->policy().objectsMarked() - before - 1;
      gc->finishIncrementalMark(false, true);

      Graph g = c.build();
      for (size_t i = 0; i < g.roots.size(); i++) root.set(i, g.roots[i]);
      std::vector<uintptr_t*> unreachable;
      for (int i = 0; i < 50; i++) unreachable.push_back(make(2));
      link(unreachable[0], 0, g.roots[0]);
      link(unreachable[1], 1, unreachable[2]);
      ASSERT_EQ(std::set<uintptr_t*>(g.reachable.begin(), g.reachable.end()).size(), g.reachable.size());

      if (run == Run::kNoStackPages) {
        int failures = 0;
        gc->testKnobs().failPageRequest = [&](PageRequest kind) {
          return kind == PageRequest::kMarkStack && ++failures;
        };
        // The stack's one segment is full before the scans begin (entries of a reachable object, scanned
        // again harmlessly), so that whatever they push fails.
        gc->startIncrementalMark();
        for (int i = 0; i < 520; i++) gc->pushMarkItem(g.reachable[0]);
        gc->finishIncrementalMark(false, true);
        gc->finishLazySweep();
        gc->testKnobs().failPageRequest = nullptr;
        EXPECT_GT(failures, 0);
      } else {
        before = gc->policy().objectsMarked();
        if (run == Run::kSlices) {
          EXPECT_GT(markInSteppedSlices(gc.get()), 1);
        } else {
          startAndDrain();
        }
        EXPECT_FALSE(gc->overflowed());
        for (uintptr_t* n : g.reachable) ASSERT_TRUE(isMarked(n));
        for (uintptr_t* n : unreachable) ASSERT_FALSE(isMarked(n));
        EXPECT_EQ(gc->policy().objectsMarked() - before, baseline + g.reachable.size());
        gc->finishIncrementalMark(false, true);
        gc->finishLazySweep();
      }
      for (uintptr_t* n : g.reachable) ASSERT_FALSE(isFree(n));
      // Blocks of dead objects alone go back to the page heap.
      for (uintptr_t* n : unreachable) ASSERT_TRUE(gc->pageKind(n) != kPageSmallBlock || isFree(n));
      guard.reset();
      gc.reset();
    }
  }
}

TEST_F(MarkTest, SlicesEndByTheirDeadlineWhileTracingALargeExactObject) {
  // 40000 pointer-free children, marked 250 per tracer cursor: each cursor is one mark-stack entry that
  // marks 250 objects.
  makeCollector(GC::kModeIncremental, false);
  constexpr uint32_t kChildren = 40000;
  void* p = gc->allocExtra(sizeof(FanOut), (kChildren - 1) * sizeof(void*),
                           kZero | kContainsPointers | kExactlyTraced);
  auto* f = new (p) FanOut;
  f->count = kChildren;
  for (uint32_t i = 0; i < kChildren; i++) f->children[i] = static_cast<TracedNode*>(gc->alloc(16, kZero));
  void* dropped = gc->alloc(16, kZero);
  WordRoot root(gc.get());
  root.set(0, f);

  int slices = markInSteppedSlices(gc.get());
  ASSERT_FALSE(HasFailure());
  EXPECT_GT(slices, 8);
  for (uint32_t i = 0; i < kChildren; i++) ASSERT_TRUE(isMarked(f->children[i])) << i;
  EXPECT_FALSE(isMarked(dropped));
  gc->finishIncrementalMark(false, true);
}

// A clock on which every read takes 10 microseconds, and some reads a stall of 60 microseconds more: once
// early in the first slice, and in each slice from the fourth on at the first read past a point between
// 880 and 980 microseconds into the slice (work that stalls just before the slice's deadline).
uint64_t stallSliceStart = 0;
int stallSlice = 0;
bool stalledThisSlice = false;
uint64_t stallingClock() {
  const uint64_t micro = ticksPerSecond() / 1000000;
  steppedNow += 10 * micro;
  uint64_t into = (steppedNow - stallSliceStart) / micro;
  bool stall = stallSlice == 1 ? into >= 50 : stallSlice >= 4 && into >= 880u + 20 * (stallSlice % 6);
  if (stall && !stalledThisSlice) {
    stalledThisSlice = true;
    steppedNow += 60 * micro;
  }
  return steppedNow;
}

// A stall the slices have seen keeps its margin for the slices after: a later stall as long, in the work
// after a clock read near the deadline, still ends its slice by the deadline.
TEST_F(MarkTest, SlicesKeepTheMarginOfAStallSeenBefore) {
  makeCollector(GC::kModeIncremental, false);
  auto tree = [&](auto& self, int depth) -> TracedNode* {
    return depth == 0 ? node() : node(self(self, depth - 1), self(self, depth - 1));
  };
  WordRoot root(gc.get());
  root.set(0, tree(tree, 14));
  CollectionPolicy& policy = gc->policy();
  policy.setClockForTesting(stallingClock);
  gc->setFixedMarkSliceForTesting(true);
  const uint64_t sliceTicks = ticksPerSecond() / 1000;
  for (stallSlice = 1; stallSlice == 1 || !gc->markStack().isEmpty(); stallSlice++) {
    stallSliceStart = steppedNow;
    stalledThisSlice = false;
    if (stallSlice == 1)
      gc->startIncrementalMark();
    else
      gc->incrementalMark();
    EXPECT_LE(policy.phaseMaxThisCycle(CollectionPolicy::kPhaseMarkSlice), sliceTicks)
        << "slice " << stallSlice;
    if (HasFailure()) break;
  }
  EXPECT_GT(stallSlice, 8);
  gc->setFixedMarkSliceForTesting(false);
  policy.setClockForTesting(&monotonicTicks);
  gc->finishIncrementalMark(false, true);
}

// The run's own time line of a work-paced collector (a virtual clock that no marking moves).
uint64_t frozenNow() {
  return 5 * ticksPerSecond();
}

// On a work-paced clock a slice ends after a fixed amount of marking work, however long the work takes in
// real time: slices still end while the run's time stands still, and a collector that marks the same heap
// again ends every slice after the same objects.
TEST_F(MarkTest, WorkPacedSlicesEndAfterTheSameWork) {
  auto markedPerSlice = [&] {
    CollectionPolicy::setWorkPacedClock(&frozenNow);
    makeCollector(GC::kModeIncremental, false);
    CollectionPolicy::setWorkPacedClock(nullptr);
    EXPECT_TRUE(gc->policy().workPaced());
    auto tree = [&](auto& self, int depth) -> TracedNode* {
      return depth == 0 ? node() : node(self(self, depth - 1), self(self, depth - 1));
    };
    WordRoot root(gc.get());
    root.set(0, tree(tree, 16));
    // Making the tree may have started a cycle: it ends first, so that the slices below mark the whole tree.
    if (gc->isMarking()) gc->finishIncrementalMark(false, true);
    gc->setFixedMarkSliceForTesting(true);
    std::vector<uint64_t> marked;
    for (bool first = true; first || !gc->markStack().isEmpty(); first = false) {
      const uint64_t before = gc->policy().objectsMarked();
      if (first)
        gc->startIncrementalMark();
      else
        gc->incrementalMark();
      marked.push_back(gc->policy().objectsMarked() - before);
    }
    gc->setFixedMarkSliceForTesting(false);
    gc->finishIncrementalMark(false, true);
    guard.reset();
    gc.reset();
    return marked;
  };
  const std::vector<uint64_t> first = markedPerSlice();
  EXPECT_GE(first.size(), 3u) << "slices end by work while the run's time stands still";
  EXPECT_EQ(markedPerSlice(), first);
  // A collector built afterwards is on the real clock again.
  makeCollector(GC::kModeIncremental, false);
  EXPECT_FALSE(gc->policy().workPaced());
}

// A traced node whose destructor records its address, so that a test sees exactly which objects a sweep
// freed.
struct RecordedNode : TracedNode {
  static inline std::vector<const void*> died;
  ~RecordedNode() override { died.push_back(this); }
};

// Objects made while marking runs are born unmarked. The slices never see them; the final mark keeps those
// a root reaches (this root, like the stack, is read again only then) and the sweep of the same cycle frees
// the rest. An object the mark start reached and that was dropped afterwards survives this cycle and is
// freed by the next.
TEST_F(MarkTest, ObjectsMadeWhileMarkingAreFreedInTheirCycleUnlessReached) {
  makeCollector(GC::kModeIncremental, false);
  WordRoot root(gc.get());
  auto made = [&](TracedNode* l, TracedNode* r) {
    auto* n = new (gc->alloc(sizeof(RecordedNode), kZero | kContainsPointers | kFinalize | kExactlyTraced))
        RecordedNode;
    n->left = l;
    n->right = r;
    return n;
  };
  // A chain of n nodes, each also holding a leaf; every node made is recorded in `into`.
  auto chain = [&](int n, std::vector<const void*>& into) {
    TracedNode* head = nullptr;
    for (int i = 0; i < n; i++) {
      TracedNode* leaf = made(nullptr, nullptr);
      head = made(head, leaf);
      into.push_back(leaf);
      into.push_back(head);
    }
    return head;
  };
  std::vector<const void*> old, kept, dropped, detached;
  root.set(0, chain(3, old));
  gc->startIncrementalMark();
  gc->drainMarkStack();
  root.set(0, nullptr);

  TracedNode* keptHead = chain(20, kept);
  root.set(1, keptHead);
  root.set(2, chain(20, dropped));
  TracedNode* tail = chain(10, detached);
  // The kept chain's end holds the detached part until the final mark is near.
  TracedNode* end = keptHead;
  while (end->left) end = end->left;
  end->left = tail;
  gc->incrementalMark();
  for (const void* p : kept) ASSERT_FALSE(isMarked(p));
  end->left = nullptr;
  root.set(2, nullptr);

  RecordedNode::died.clear();
  gc->finishIncrementalMark(false, true);
  std::vector<const void*> expected = dropped;
  expected.insert(expected.end(), detached.begin(), detached.end());
  std::sort(expected.begin(), expected.end());
  std::sort(RecordedNode::died.begin(), RecordedNode::died.end());
  EXPECT_EQ(RecordedNode::died, expected);

  // The next cycle frees what the mark start of the first one had reached.
  RecordedNode::died.clear();
  gc->collect(false, true);
  std::sort(old.begin(), old.end());
  std::sort(RecordedNode::died.begin(), RecordedNode::died.end());
  EXPECT_EQ(RecordedNode::died, old);
  for (const void* p : kept) EXPECT_FALSE(isFree(p));
  root.set(1, nullptr);
}

TEST_F(MarkTest, CollectionWhileBusyIsIgnored) {
  makeCollector();
  struct Reentrant : GCObject {
    int sweepsSeen = -1;
    bool gcTrace(GC* gc, size_t) override {
      int before = gc->sweeps();
      gc->collect(false, true);
      sweepsSeen = gc->sweeps() - before;
      return false;
    }
  };
  WordRoot root(gc.get());
  auto* r = new (gc->alloc(sizeof(Reentrant), kZero | kContainsPointers | kExactlyTraced)) Reentrant;
  root.set(0, r);
  gc->collect(false, true);
  EXPECT_EQ(r->sweepsSeen, 0);
}

}  // namespace
}  // namespace QZgc::testing
