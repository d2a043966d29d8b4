// A page heap and one collector per test, entered on the test's thread, plus small collected types: an
// exactly traced node with two children, a fan-out traced in pieces and a finalizable object that counts its
// destructor runs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "heap_fixture.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_enter.h"
#include "vm/gc/gc_root.h"

namespace QZgc::testing {

struct TracedNode : GCObject {
  TracedNode* left = nullptr;
  TracedNode* right = nullptr;
  bool gcTrace(GC* gc, size_t cursor) override {
    gc->markItem(left);
    gc->markItem(right);
    return false;
  }
};

// An exactly traced object with a trailing array of children, traced 250 (or perCursor) per cursor.
struct FanOut : GCObject {
  static inline int cursorZeroCalls = 0;
  static inline size_t perCursor = 250;
  uint32_t count = 0;
  TracedNode* children[1];
  bool gcTrace(GC* gc, size_t cursor) override {
    if (cursor == 0) cursorZeroCalls++;
    size_t from = cursor * perCursor, to = std::min<size_t>(count, from + perCursor);
    for (size_t i = from; i < to; i++) gc->markItem(children[i]);
    return to < count;
  }
};

struct Finalized : GCObject {
  static inline int destroyed = 0;
  ~Finalized() override { destroyed++; }
};

// A root over a fixed array of words, scanned conservatively.
struct WordRoot {
  explicit WordRoot(GC* gc, size_t words = 16)
      : slots(new uintptr_t[words]()), root(gc, slots.get(), words * 8) {}
  void set(size_t i, const void* p) { slots[i] = reinterpret_cast<uintptr_t>(p); }
  std::unique_ptr<uintptr_t[]> slots;
  GCRoot root;
};

inline bool isMarked(const void* p) {
  return (*bitsOf(p) & kFreeItem) == kMarked;
}
inline bool isFree(const void* p) {
  return (*bitsOf(p) & kFreeItem) == kFreeItem;
}

class CollectorTest : public HeapTest {
 protected:
  void SetUp() override {
    HeapTest::SetUp();
    Finalized::destroyed = 0;
    startHeap(smallConfig(256));
  }
  void TearDown() override {
    guard.reset();
    gc.reset();
    HeapTest::TearDown();
  }
  // Tests of exact budgets and counts pass stress = false: they are built without the stress mode that
  // TARRO_GC_STRESS would otherwise give every collector.
  void makeCollector(int32_t mode = GC::kModeIncremental, bool stress = true) {
    CollectorConfig config = baseConfig;
    config.mode = mode;
    const char* env = std::getenv("TARRO_GC_STRESS");
    std::string saved = env ? env : "";
    if (!stress && env) unsetenv("TARRO_GC_STRESS");
    gc = std::make_unique<GC>(heap, config);
    if (!stress && env) setenv("TARRO_GC_STRESS", saved.c_str(), 1);
    guard = std::make_unique<GCEnterGuard>(gc.get());
  }
  TracedNode* node(TracedNode* l = nullptr, TracedNode* r = nullptr) {
    auto* n = new (gc->alloc(sizeof(TracedNode), kZero | kContainsPointers | kExactlyTraced)) TracedNode;
    n->left = l;
    n->right = r;
    return n;
  }
  // A fan-out of n children, each a node with two leaves.
  FanOut* fanOut(uint32_t n) {
    void* p =
        gc->allocExtra(sizeof(FanOut), (n - 1) * sizeof(void*), kZero | kContainsPointers | kExactlyTraced);
    auto* f = new (p) FanOut;
    f->count = n;
    for (uint32_t i = 0; i < n; i++) f->children[i] = node(node(), node());
    return f;
  }
  // The configuration makeCollector starts from (tests may change it first).
  CollectorConfig baseConfig;
  std::unique_ptr<GC> gc;
  std::unique_ptr<GCEnterGuard> guard;
};

}  // namespace QZgc::testing
