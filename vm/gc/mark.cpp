// The marking operations: exact marks of known object starts, conservative marks of arbitrary words, object
// and range scanning in bounded pieces, the mark-stack work loop, root and stack marking, and the recovery
// that rescans every marked object holding pointers after a push failed for want of a page. Marking never
// aborts: a failed push leaves the object unmarked (or drops the work item) and sets the overflow flag.
#include <algorithm>
#include <cstring>

#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_root.h"
#include "vm/gc/platform.h"

namespace QZgc {

namespace {

// How far below the top of the mark stack the next object to scan is taken from (see popSeasonedObject).
constexpr uint32_t kSeasonedDepth = 4;

inline bool isLargeObjectStart(const void* p) {
  return (reinterpret_cast<uintptr_t>(p) & 0xFFF) == kLargeHeaderSize;
}

}  // namespace

void GC::markItem(const void* object) {
  if (!object) return;
  // A unit of work (a miss or two on the object's block), read at the next check of the running slice.
  markWork_--;
  uint8_t* bits = bitsOf(object);
  if (*bits & kFreeItem) return;
  GCBlockHeader* h = blockHeaderOf(object);
  if (!h->containsPointers) {
    *bits |= kMarked;
    policy_.countMarked(CollectionPolicy::kMarkPointerFree, h->size);
    return;
  }
  *bits |= kQueued;
  if (!markStack_.pushInSegment(reinterpret_cast<uintptr_t>(object))) {
    pushQueuedOnNewSegment(object, bits);
    return;
  }
  // The object is scanned when its entry comes off the stack; its first line is fetched meanwhile.
  __builtin_prefetch(object);
}

void GC::pushQueuedOnNewSegment(const void* object, uint8_t* bits) {
  if (!markStack_.push(reinterpret_cast<uintptr_t>(object))) {
    *bits &= ~kQueued;
    overflowPush();
    return;
  }
  __builtin_prefetch(object);
}

bool GC::pushMarkItem(const void* object) {
  if (markStack_.push(reinterpret_cast<uintptr_t>(object))) return true;
  overflowPush();
  return false;
}

void GC::designate(void* object, bool small) {
  uint8_t* bits = bitsOf(object);
  if (*bits & kFreeItem) return;
  GCBlockHeader* h = blockHeaderOf(object);
  if (!h->containsPointers) {
    *bits |= kMarked;
    policy_.countMarked(CollectionPolicy::kMarkPointerFree, h->size);
    return;
  }
  if (small && !(*bits & kExact)) {
    if (markWorkAllowed(1)) {
      if (directCount_ == kDirectCapacity) queueOldestDirect(kDirectCapacity / 2);
      *bits |= kMarked;
      __builtin_prefetch(object);
      if (h->size > 64) __builtin_prefetch(static_cast<char*>(object) + 64);
      direct_[directCount_++] = object;
      if (!directScanning_) scanDirect();
      return;
    }
  } else if (small && recursionBudget_ > 0 && markWorkAllowed(1)) {
    recursionBudget_--;
    scanObject(object);
    recursionBudget_++;
    return;
  }
  *bits |= kQueued;
  if (!markStack_.push(reinterpret_cast<uintptr_t>(object))) {
    *bits &= ~kQueued;
    overflowPush();
  }
}

void GC::scanDirect() {
  // The newest first, as a stack: chains and trees keep it short, and each object waits for its scan while
  // the objects found after it are scanned, its lines arriving meanwhile.
  directScanning_ = true;
  while (directCount_ != 0) {
    // A slice that has reached its deadline leaves the rest to the mark stack, as it would leave them
    // unscanned had it met them there.
    if (markDeadline_ == 0) {
      queueOldestDirect(directCount_);
      break;
    }
    auto* words = static_cast<const uintptr_t*>(direct_[--directCount_]);
    uint32_t size = blockHeaderOf(words)->size;
    policy_.countMarked(CollectionPolicy::kMarkConservative, size);
    scanWords(words, words + size / sizeof(uintptr_t), false);
  }
  directScanning_ = false;
}

void GC::queueOldestDirect(uint32_t n) {
  for (uint32_t i = 0; i < n; i++) {
    uint8_t* bits = bitsOf(direct_[i]);
    *bits = static_cast<uint8_t>((*bits & ~kMarked) | kQueued);
    if (!markStack_.push(reinterpret_cast<uintptr_t>(direct_[i]))) {
      // Left unmarked: the overflow rescan finds it again through the marked object that named it.
      *bits &= ~kQueued;
      overflowPush();
    }
  }
  std::memmove(direct_, direct_ + n, (directCount_ - n) * sizeof(void*));
  directCount_ -= n;
}

void GC::markConservative(uintptr_t word, bool interiorAllowed) {
  switch (pageMap_.kindOf(word)) {
    case kPageSmallBlock: {
      auto* b = static_cast<SmallBlock*>(blockHeaderOf(reinterpret_cast<void*>(word)));
      if (word < reinterpret_cast<uintptr_t>(b->firstItem)) return;
      auto* a = static_cast<SmallObjectAllocator*>(b->alloc);
      if (interiorAllowed) {
        designate(a->itemStart(b, word), true);
        return;
      }
      // Without interior pointers only the start or start + 8 designates an item; tag bits are ignored.
      uintptr_t w = word & ~uintptr_t{7};
      char* item = a->itemStart(b, w);
      uintptr_t offset = w - reinterpret_cast<uintptr_t>(item);
      if (offset == 0 || offset == 8) designate(item, true);
      return;
    }
    case kPageLargeHead: {
      uintptr_t object = (word & ~uintptr_t{0xFFF}) + kLargeHeaderSize;
      if (interiorAllowed ? word >= object : (word & ~uintptr_t{7}) == object)
        designate(reinterpret_cast<void*>(object), false);
      return;
    }
    case kPageLargeTail:
      if (interiorAllowed) designate(findObjectStart(reinterpret_cast<void*>(word)), false);
      return;
    default:
      return;
  }
}

void GC::scanObject(void* object) {
  uint8_t* bits = bitsOf(object);
  // An exactly traced object whose constructor has not run yet has no tracer: its memory is scanned instead.
  if (!(*bits & kExact) || !*static_cast<void**>(object)) {
    scanRange(object, blockHeaderOf(object)->size, kRangeObject, object, false);
    return;
  }
  *bits = static_cast<uint8_t>((*bits & ~kQueued) | kMarked);
  if (static_cast<GCObject*>(object)->gcTrace(this, 0)) traceRest(object);
  policy_.countMarked(CollectionPolicy::kMarkExact, blockHeaderOf(object)->size);
}

void GC::traceRest(void* object) {
  auto* o = static_cast<GCObject*>(object);
  if (isLargeObjectStart(object)) {
    LargeBlock* b = LargeBlock::of(object);
    b->tracedInPieces |= 1;
    uintptr_t protector[2] = {reinterpret_cast<uintptr_t>(object) | 1, kTagLargeProtector};
    if (!markStack_.pushGroup(protector, 2)) {
      b->tracedInPieces &= ~1;
      overflowPush();
    }
    uintptr_t next[3] = {1 * 4 + 1, reinterpret_cast<uintptr_t>(object) | 3, kTagExactContinue};
    if (!markStack_.pushGroup(next, 3)) overflowPush();
  } else {
    for (size_t cursor = 1; o->gcTrace(this, cursor); cursor++) {
    }
  }
}

void GC::continueExact(void* object, size_t cursor) {
  uintptr_t next[3] = {(cursor + 1) * 4 + 1, reinterpret_cast<uintptr_t>(object) | 3, kTagExactContinue};
  uintptr_t* where = nullptr;
  bool pushed = markStack_.pushGroup(next, 3, &where);
  if (!pushed) overflowPush();
  bool more = static_cast<GCObject*>(object)->gcTrace(this, cursor);
  // The entries the tracer pushed above the continuation stay; the continuation itself is made harmless.
  if (!more && pushed) markStack_.kill(where, 3);
}

void GC::scanRange(const void* start, size_t size, RangeKind kind, const void* owner, bool interiorAllowed) {
  uintptr_t s = reinterpret_cast<uintptr_t>(start);
  if (size > kLargestSmallObject) {
    uintptr_t rest[4] = {reinterpret_cast<uintptr_t>(owner) | 1, (size - kLargestSmallObject) | 3,
                         (s + kLargestSmallObject) | 3, 0};
    switch (kind) {
      case kRangeObject: {
        LargeBlock* b = LargeBlock::of(start);
        b->tracedInPieces |= 1;
        uintptr_t protector[2] = {s | 1, kTagLargeProtector};
        if (!markStack_.pushGroup(protector, 2)) {
          b->tracedInPieces &= ~1;
          overflowPush();
        }
        rest[3] = kTagLargeRest;
        break;
      }
      case kRangeStack:
        rest[3] = kTagStackRange;
        break;
      case kRangeLargeRest:
        rest[3] = kTagLargeRest;
        break;
      case kRangeRoot:
        rest[3] = kTagRootRest;
        break;
    }
    if (!markStack_.pushGroup(rest, 4)) overflowPush();
    size = kLargestSmallObject;
  }
  if (kind == kRangeObject) *bitsOf(start) = static_cast<uint8_t>((*bitsOf(start) & ~kQueued) | kMarked);
  policy_.countMarked(CollectionPolicy::kMarkConservative, size);
  // Only whole aligned words inside the range are read.
  uintptr_t from = (s + 7) & ~uintptr_t{7};
  uintptr_t to = (s + size) & ~uintptr_t{7};
  if (from < to)
    scanWords(reinterpret_cast<const uintptr_t*>(from), reinterpret_cast<const uintptr_t*>(to),
              interiorAllowed);
}

// Stack ranges hold the sanitizer's redzones between frames, and conservative roots hold fields that other
// threads write: words they store atomically (a VM core's interrupt word, which a watchdog or a worker's
// termination raises) and fields they write under locks of their own (a player's message queue). Reading
// them as they are is the point of a conservative scan, and those threads never store collected pointers, so
// the thread sanitizer does not watch this loop either. The words are read as plain loads: an atomic load is
// still watched by one compiler's thread sanitizer in an unwatched function, and a word whole in one aligned
// load is all the scan needs.
__attribute__((no_sanitize("address", "thread"))) void GC::scanWords(const uintptr_t* from,
                                                                     const uintptr_t* to,
                                                                     bool interiorAllowed) {
  // A word that falls in the heap is designated a few candidates later: its block header and the line it
  // points at are fetched meanwhile, so the misses of neighbouring words overlap instead of following one
  // another. Every candidate is still designated, in the order found.
  constexpr uint32_t kAhead = 4;
  uintptr_t pending[kAhead];
  uint32_t count = 0;
  uint32_t next = 0;
  uintptr_t lowest = pageMap_.lowest();
  uintptr_t span = pageMap_.highest() - lowest;
  for (const uintptr_t* p = from; p < to; p++) {
    uintptr_t w = *p;
    if (w - lowest >= span) continue;
    // As in markItem: a unit of work, read at the next check.
    markWork_--;
    __builtin_prefetch(reinterpret_cast<const void*>(w & ~uintptr_t{0xFFF}));
    __builtin_prefetch(reinterpret_cast<const void*>(w));
    if (count < kAhead) {
      pending[count++] = w;
      continue;
    }
    uintptr_t oldest = pending[next];
    pending[next] = w;
    next = (next + 1) % kAhead;
    markConservative(oldest, interiorAllowed);
  }
  for (uint32_t i = 0; i < count; i++) markConservative(pending[(next + i) % kAhead], interiorAllowed);
}

void GC::processMarkItems(uint32_t n) {
  for (uint32_t i = 0; i < n && !markStack_.isEmpty(); i++) {
    if (!markWorkAllowed(1)) break;
    uintptr_t top = markStack_.peek();
    if ((top & 3) == 0) {
      uintptr_t object = markStack_.popSeasonedObject(kSeasonedDepth);
      if (object) scanObject(reinterpret_cast<void*>(object));
      continue;
    }
    uintptr_t w[4];
    uintptr_t tag = markStack_.popGroup(w);
    switch (tag) {
      case kTagExactContinue:
        continueExact(reinterpret_cast<void*>(w[1] & ~uintptr_t{3}), w[0] >> 2);
        break;
      case kTagStackRange:
        scanRange(reinterpret_cast<void*>(w[2] & ~uintptr_t{3}), w[1] & ~uintptr_t{3}, kRangeStack,
                  reinterpret_cast<void*>(w[0] & ~uintptr_t{1}), true);
        break;
      case kTagLargeRest:
        scanRange(reinterpret_cast<void*>(w[2] & ~uintptr_t{3}), w[1] & ~uintptr_t{3}, kRangeLargeRest,
                  reinterpret_cast<void*>(w[0] & ~uintptr_t{1}), false);
        break;
      case kTagRootRest: {
        auto* root = reinterpret_cast<GCRoot*>(w[0] & ~uintptr_t{1});
        scanRange(reinterpret_cast<void*>(w[2] & ~uintptr_t{3}), w[1] & ~uintptr_t{3}, kRangeRoot, root,
                  root->interior_);
        break;
      }
      case kTagRootProtector:
        reinterpret_cast<GCRoot*>(w[0] & ~uintptr_t{1})->sentinel_ = nullptr;
        break;
      case kTagLargeProtector:
        LargeBlock::of(reinterpret_cast<void*>(w[0] & ~uintptr_t{1}))->tracedInPieces &= ~1;
        break;
      default:
        break;
    }
  }
}

bool GC::markClockAllows() {
  if (markDeadline_ == kNoMarkDeadline) {
    markWork_ = kUnboundedMarkWork;
    return true;
  }
  if (markDeadline_ != 0) {
    // The slice goes on while the work up to the next read, judged by the longest time between two reads
    // so far, still ends before the deadline. The work since the last read moves a work-paced clock.
    policy_.addMarkWork(static_cast<uint64_t>(int64_t{kMarkWorkPerClockRead} - markWork_));
    uint64_t t = policy_.now();
    markClockGap_ = std::max(markClockGap_, t - markClockRead_);
    markClockRead_ = t;
    if (t + 2 * markClockGap_ < markDeadline_) {
      markWork_ = kMarkWorkPerClockRead;
      return true;
    }
  }
  markDeadline_ = 0;
  markWork_ = 0;
  return false;
}

void GC::drainMarkStack() {
  // A drain runs to the end even inside a slice.
  uint64_t deadline = markDeadline_;
  int32_t work = markWork_;
  clearMarkDeadline();
  busy_++;
  while (!markStack_.isEmpty()) processMarkItems(0xFFFFFFFFu);
  busy_--;
  markDeadline_ = deadline;
  markWork_ = work;
}

void GC::killRootWork(GCRoot* root) {
  uintptr_t* p = root->sentinel_;
  if (!p) return;
  markStack_.kill(p, 2);
  // The first remainder entry was pushed right above its protector (markRoots keeps room for both in one
  // segment); it is only made dead while it is still that root's entry.
  uintptr_t* rest = p + 2;
  if ((reinterpret_cast<uintptr_t>(rest + 3) & ~uintptr_t{0xFFF}) ==
          (reinterpret_cast<uintptr_t>(p) & ~uintptr_t{0xFFF}) &&
      rest[0] == (reinterpret_cast<uintptr_t>(root) | 1) && rest[3] == kTagRootRest)
    markStack_.kill(rest, 4);
  root->sentinel_ = nullptr;
}

void GC::markRoots(bool drain, int pass) {
  if (pass == 0) markItem(emptyWeakRef_);
  SpinLockGuard lock(rootLock_);
  busy_++;
  for (GCRoot* r = roots_; r; r = r->next_) {
    if (r->isExact()) {
      for (size_t cursor = 0; r->gcTrace(this, cursor); cursor++) {
      }
    } else if (static_cast<int>(r->sizeFromVirtual()) == pass && r->start_) {
      size_t size = r->sizeFromVirtual() ? r->size() : r->sizeWord_ & ~uintptr_t{3};
      if (size > kLargestSmallObject) {
        uintptr_t protector[2] = {reinterpret_cast<uintptr_t>(r) | 1, kTagRootProtector};
        uintptr_t* where = nullptr;
        // Room for the protector and the remainder entry that scanRange pushes right after it.
        if (markStack_.reserve(6) && markStack_.pushGroup(protector, 2, &where)) {
          killRootWork(r);
          r->sentinel_ = where;
        } else {
          overflowPush();
        }
      }
      scanRange(r->start_, size, kRangeRoot, r, r->interior_);
    }
    if (drain) drainMarkStack();
  }
  busy_--;
}

void GC::pushStackRange(uintptr_t stackPointer) {
  uintptr_t sp = stackPointer & ~uintptr_t{7};
  uintptr_t top = getStackTop();
  if (top <= sp) return;
  uintptr_t range[4] = {1, (top - sp) | 3, sp | 3, kTagStackRange};
  if (!markStack_.pushGroup(range, 4)) overflowPush();
}

void GC::markStackAndRootMemory(bool scanStack) {
  markRoots(false, 1);
  if (!scanStack) {
    drainMarkStack();
    return;
  }
  // The registers are spilled into the frame that calls back, and the range is drained while that frame is
  // still live, so every pointer the mutator held in a register is found.
  withRegistersOnStack(
      [](void* arg, uintptr_t sp) {
        GC* gc = static_cast<GC*>(arg);
        gc->pushStackRange(sp);
        gc->drainMarkStack();
      },
      this);
}

void GC::rescanAfterOverflow() {
  busy_++;
  markRoots(true, 0);
  for (uint32_t g : {kGroupPointers, kGroupPointersFinalized, kGroupRC}) {
    for (SmallObjectAllocator* a : allocs_[g]) {
      for (SmallBlock* b = a->firstBlock(); b; b = b->nextBlock()) {
        for (uint32_t i = 0; i < a->itemsPerBlock(); i++) {
          char* item = b->firstItem + i * a->itemSize();
          if ((*a->itemBits(b, item) & kFreeItem) != kMarked) continue;
          scanObject(item);
          drainMarkStack();
        }
      }
    }
  }
  for (LargeBlock* b = large_->firstBlock(); b; b = b->nextBlock()) {
    if ((b->objectBits & kFreeItem) != kMarked || !b->containsPointers) continue;
    scanObject(b->object());
    drainMarkStack();
  }
  busy_--;
}

void GC::drainAndRecoverOverflow() {
  drainMarkStack();
  while (overflow_) {
    overflow_ = 0;
    rescanAfterOverflow();
    drainMarkStack();
  }
}

void GC::flushBarrierStack() {
  if (barrierStack_.moveAllTo(markStack_)) return;
  overflowPush();
  if (barrierStack_.isEmpty()) return;
  uintptr_t top = barrierStack_.peek();
  if ((top & 3) != 0) {
    uintptr_t w[4];
    barrierStack_.popGroup(w);
    return;
  }
  barrierStack_.pop();
  if (top && !markStack_.push(top)) *bitsOf(reinterpret_cast<void*>(top)) &= ~kQueued;
}

}  // namespace QZgc
