// Weak references and their address-keyed table, and roots changed or destroyed while marking scans them in
// pieces.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "gc_fixture.h"
#include "vm/gc/gc_callback.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/pointer_hashtable.h"
#include "vm/gc/weak_ref.h"

namespace QZgc::testing {
namespace {

TEST_F(CollectorTest, WeakReferenceIsSharedAndNulledWhenItsTargetDies) {
  makeCollector(GC::kModeIncremental, false);
  WordRoot root(gc.get());
  TracedNode* target = node();
  GCWeakRef* ref = gc->getWeakRef(target);
  EXPECT_EQ(gc->getWeakRef(target), ref);
  EXPECT_EQ(ref->get(), target);
  root.set(0, ref);  // the reference lives on, its target does not
  void* address = target;
  target = nullptr;
  gc->collect(false, true);
  EXPECT_EQ(ref->get(), nullptr);
  EXPECT_EQ(gc->weakRefTable().live(), 0u);
  // A new object at the same address gets a new reference.
  TracedNode* again = nullptr;
  for (int i = 0; i < 1000 && !again; i++) {
    TracedNode* n = node();
    if (n == address) again = n;
  }
  ASSERT_NE(again, nullptr);
  GCWeakRef* fresh = gc->getWeakRef(again);
  EXPECT_NE(fresh, ref);
  EXPECT_EQ(fresh->get(), again);
  EXPECT_EQ(ref->get(), nullptr);
}

TEST_F(CollectorTest, WeakReferenceWithoutHoldersLivesAsLongAsItsTarget) {
  makeCollector(GC::kModeIncremental, false);
  WordRoot root(gc.get());
  TracedNode* target = node();
  root.set(0, target);
  void* ref = gc->getWeakRef(target);
  gc->collect(false, true);
  EXPECT_FALSE(isFree(ref));
  EXPECT_EQ(gc->getWeakRef(target), ref);
  EXPECT_TRUE(*bitsOf(target) & kHasWeakRef);
  delete static_cast<GCObject*>(target);  // an explicit free nulls it too
  EXPECT_EQ(static_cast<GCWeakRef*>(ref)->get(), nullptr);
}

struct Reader : GCCallback {
  Reader(GC* gc, GCWeakRef* ref) : GCCallback(gc), ref(ref) {}
  void presweep() override { seen = ref->get(); }
  GCWeakRef* ref;
  void* seen = nullptr;
};

TEST_F(CollectorTest, ReadingAWeakReferenceInPresweepKeepsTheTargetAlive) {
  makeCollector(GC::kModeIncremental, false);
  WordRoot root(gc.get());
  TracedNode* target = node(node());
  GCWeakRef* ref = gc->getWeakRef(target);
  root.set(0, ref);
  void* child = target->left;
  target = nullptr;
  Reader reader(gc.get(), ref);
  gc->collect(false, true);
  ASSERT_NE(reader.seen, nullptr);
  EXPECT_EQ(ref->get(), reader.seen);
  EXPECT_FALSE(isFree(reader.seen));
  EXPECT_FALSE(isFree(child));  // what it holds is marked through it
}

struct WeakHolder : GCObject {
  GCWeak<TracedNode> weak;
  bool gcTrace(GC* gc, size_t) override {
    weak.trace(gc);
    return false;
  }
};

TEST_F(CollectorTest, WeakMemberMarksTheReferenceNotTheTarget) {
  makeCollector(GC::kModeIncremental, false);
  WordRoot root(gc.get());
  auto* h = new (gc->alloc(sizeof(WeakHolder), kZero | kContainsPointers | kExactlyTraced)) WeakHolder;
  root.set(0, h);
  h->weak = node();
  EXPECT_NE(h->weak.get(), nullptr);
  gc->collect(false, true);
  EXPECT_EQ(h->weak.get(), nullptr);
  EXPECT_FALSE(isFree(h->weak.ref()));
}

TEST_F(HeapTest, PointerHashtableReplacesGrowsAndShrinksToSixteen) {
  startHeap(smallConfig(256));
  PointerHashtable t;
  EXPECT_EQ(t.capacity(), 16u);
  auto key = [](uintptr_t i) { return reinterpret_cast<const void*>(0x10000 + i * 16); };
  auto value = [](uintptr_t i) { return reinterpret_cast<void*>(i + 100); };
  t.put(key(1), value(1));
  t.put(key(1), value(2));
  EXPECT_EQ(t.count(), 1u);
  EXPECT_EQ(t.get(key(1)), value(2));
  for (uintptr_t i = 2; i <= 1000; i++) t.put(key(i), value(i));
  EXPECT_EQ(t.live(), 1000u);
  EXPECT_GE(t.capacity(), 1024u);
  for (uintptr_t i = 2; i <= 1000; i++) ASSERT_EQ(t.get(key(i)), value(i));
  uint32_t seen = 0;
  for (auto it = t.begin(); it.valid(); it.next()) seen++;
  EXPECT_EQ(seen, 1000u);
  for (uintptr_t i = 1; i <= 1000; i++) ASSERT_EQ(t.remove(key(i), true), i == 1 ? value(2) : value(i));
  EXPECT_EQ(t.remove(key(5), true), nullptr);
  EXPECT_EQ(t.live(), 0u);
  EXPECT_EQ(t.capacity(), 16u);
  // Deleted slots are reused.
  t.put(key(7), value(7));
  t.remove(key(7), false);
  t.put(key(7), value(8));
  EXPECT_EQ(t.deleted(), 0u);
  EXPECT_EQ(t.get(key(7)), value(8));
}

// A root scanned in pieces and destroyed on another thread: the thread waits for the collector's entry lock
// before it makes the root's pending work items dead.
TEST_F(CollectorTest, RootDestroyedOnAnotherThreadWhileMarkingWaitsForTheCollector) {
  makeCollector(GC::kModeIncremental, false);
  std::vector<uintptr_t> words(1000);
  auto* root = new GCRoot(gc.get(), words.data(), words.size() * 8);
  gc->markRoots(false, 0);  // leaves the root's protector and remainder on the mark stack
  std::atomic<bool> done{false};
  std::thread other([&] {
    delete root;
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  guard.reset();
  other.join();
  EXPECT_TRUE(done.load());
  guard = std::make_unique<GCEnterGuard>(gc.get());
  uint32_t live = 0;
  while (!gc->markStack().isEmpty()) {
    uintptr_t top = gc->markStack().peek();
    if ((top & 3) == 0) {
      gc->markStack().pop();
    } else {
      uintptr_t w[4];
      gc->markStack().popGroup(w);
      live++;
    }
  }
  EXPECT_EQ(live, 0u);
  gc->clearMarks();
}

TEST_F(CollectorTest, ChangingARootsRangeMakesItsPendingPiecesDead) {
  makeCollector(GC::kModeIncremental, false);
  std::vector<uintptr_t> words(1000);
  GCRoot root(gc.get(), words.data(), words.size() * 8);
  gc->markRoots(false, 0);
  root.set(words.data(), 64);
  EXPECT_EQ(root.sizeWord(), 64u);
  uint32_t live = 0;
  while (!gc->markStack().isEmpty()) {
    uintptr_t top = gc->markStack().peek();
    if ((top & 3) == 0) {
      gc->markStack().pop();
    } else {
      uintptr_t w[4];
      gc->markStack().popGroup(w);
      live++;
    }
  }
  EXPECT_EQ(live, 0u);
  gc->clearMarks();
}

}  // namespace
}  // namespace QZgc::testing

namespace QZgc::testing {
namespace {

// Inside presweep: a dying object gets the shared empty reference, and a store into a scanned object marks
// the stored object at once (the work stacks are about to stop being drained).
struct SweepTimeCallback : GCCallback {
  using GCCallback::GCCallback;
  void presweep() override {
    emptyRef = gc()->getWeakRef(dying);
    gc()->writeBarrier(holder, &holder->left, stored);
    storedMarked = (*bitsOf(stored) & kFreeItem) == kMarked;
  }
  TracedNode* dying = nullptr;
  TracedNode* holder = nullptr;
  TracedNode* stored = nullptr;
  GCWeakRef* emptyRef = nullptr;
  bool storedMarked = false;
};

TEST_F(CollectorTest, WeakReferencesAndBarriersDuringTheSweep) {
  makeCollector(GC::kModeIncremental, false);
  WordRoot root(gc.get());
  SweepTimeCallback callback(gc.get());
  callback.holder = node();
  root.set(0, callback.holder);
  callback.dying = node();
  callback.stored = node();
  gc->startIncrementalMark();
  gc->drainMarkStack();
  gc->finishIncrementalMark(false, false);
  gc->finishLazySweep();
  EXPECT_EQ(callback.emptyRef, gc->emptyWeakRef());
  EXPECT_TRUE(callback.storedMarked);
  EXPECT_FALSE(isFree(callback.stored));
  EXPECT_EQ(callback.holder->left, callback.stored);
}

}  // namespace
}  // namespace QZgc::testing
