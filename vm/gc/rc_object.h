// RCObject: the base of reference-counted collected objects. The count covers references held in other
// collected objects only (RCMember fields, counted list slots, counted atoms), never those on the stack: an
// object whose count falls to zero enters its collector's zero-count table, and the reaper destroys it unless
// the stack or root memory still designates it. Allocate with kRCObject (newRC below).
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "vm/gc/gc.h"
#include "vm/gc/zero_count_table.h"

namespace QZgc {

class RCObject : public GCObject {
 public:
  // A new object has no references and is entered in the table at once.
  RCObject() { gcOf(this)->zct().enterNew(this, &composite_); }
  // A new object that its most derived constructor enters (enterTable) once its own fields are written, so
  // that no call is made while the object is half built. Until then its count word is 0 ("not counted").
  struct Deferred {};
  explicit RCObject(Deferred) { composite_ = 0; }
  // A new object that starts with one reference, held by its maker until a counted store has taken one of
  // its own; the maker then gives its reference back (decrement). It never enters the table on the way, and
  // a reap meanwhile leaves it alone as it would leave an object the stack designates.
  struct Held {};
  explicit RCObject(Held) { composite_ = 2; }
  // Leaves the table; the word becomes 0 so that later releases from dying holders do nothing.
  ~RCObject() noexcept(false) override {
    if (composite_ & rc_word::kInTable) gcOf(this)->zct().clearEntry(composite_);
    composite_ = 0;
  }

  void incrementRef() { increment(this); }
  void decrementRef() { decrement(this); }

  // The count changes work on the count word alone, never through the object's type: a dying holder may
  // release an object that the same sweep has already destroyed (its word is then 0 and nothing happens).
  static uint32_t* wordOf(void* object) {
    return reinterpret_cast<uint32_t*>(static_cast<char*>(object) + sizeof(void*));
  }
  // Inline everywhere: the common cases (sticky, or a count that stays in its byte) are a few instructions.
  [[gnu::always_inline]] static void increment(void* object) {
    uint32_t* word = wordOf(object);
    uint32_t w = *word;
    if (w == 0 || (w & rc_word::kSticky)) return;
    w++;
    if ((w & rc_word::kCountMask) == rc_word::kCountMask) {
      *word = w | rc_word::kSticky;
      return;
    }
    if (w & rc_word::kInTable) {
      gcOf(object)->zct().clearEntry(w);
      w &= ~(rc_word::kInTable | rc_word::kIndexMask);
    }
    *word = w;
  }
  // One test for "not counted (0), no references (count byte 1) or sticky": the count byte of a counted
  // word is never 0, so the masked word is 2..0xFE exactly when the object has references to drop.
  static bool hasReferencesToDrop(uint32_t w) {
    return (w & (rc_word::kSticky | (rc_word::kCountMask - 1))) - 1 < rc_word::kSticky - 1;
  }
  static void decrement(void* object) {
    uint32_t* word = wordOf(object);
    uint32_t w = *word;
    if (!hasReferencesToDrop(w)) return;
    *word = --w;
    if ((w & rc_word::kCountMask) == 1) gcOf(object)->zct().enter(object, word);
  }

  // decrement for a release the sweep owed an object while it lay unmarked: the count falls, and the object
  // is not entered, as the table refuses unmarked objects while the sweep runs.
  static void decrementUnentered(void* object) {
    uint32_t* word = wordOf(object);
    if (hasReferencesToDrop(*word)) --*word;
  }

  // The deferred entry of a new object (Deferred); gc is its collector.
  void enterTable(GC* gc) { gc->zct().enterNew(this, &composite_); }
  // enterTable where the caller has seen that the table has room (ZeroCountTable::hasRoom).
  void enterTableInRoom(GC* gc) { gc->zct().enterNewInRoom(this, &composite_); }

  // References counted (the sticky state answers 254).
  uint32_t refCount() const { return (composite_ & rc_word::kCountMask) - (composite_ ? 1 : 0); }
  uint32_t countWord() const { return composite_; }
  bool isSticky() const { return composite_ & rc_word::kSticky; }
  bool inZeroCountTable() const { return composite_ & rc_word::kInTable; }
  bool isPinned() const { return composite_ & rc_word::kPinned; }

 private:
  friend class ZeroCountTable;
  uint32_t composite_;
};
static_assert(sizeof(void*) == 8, "the count word follows the virtual-table word");
static_assert(sizeof(RCObject) == 16);

// The flags every reference-counted object is allocated with.
inline constexpr uint32_t kRCObjectFlags = kZero | kContainsPointers | kFinalize | kRCObject | kExactlyTraced;

// Builds a T (derived from RCObject) in collected memory of gc.
template <class T, class... Args>
T* newRC(GC* gc, Args&&... args) {
  return new (gc->alloc(sizeof(T), kRCObjectFlags)) T(std::forward<Args>(args)...);
}

// Count changes of a word that may hold a tagged pointer to an RCObject (low three bits cleared, values below
// 8 are null).
inline void incrementRC(uintptr_t value) {
  uintptr_t p = value & ~uintptr_t{7};
  if (p >= 8) RCObject::increment(reinterpret_cast<void*>(p));
}
inline void decrementRC(uintptr_t value) {
  uintptr_t p = value & ~uintptr_t{7};
  if (p >= 8) RCObject::decrement(reinterpret_cast<void*>(p));
}

// Releases the reference in a counted slot and clears it, without the marking barrier (destructors of
// counted members).
inline void releaseRCSlot(void* slot) {
  uintptr_t* s = static_cast<uintptr_t*>(slot);
  decrementRC(*s);
  *s = 0;
}

// releaseRCSlot over n slots in order; the targets a few slots ahead are fetched first (each release reads
// its target's count word), for runs of targets that may lie anywhere.
inline void releaseRCSlots(void* from, size_t n) {
  constexpr size_t kAhead = 32;
  uintptr_t* s = static_cast<uintptr_t*>(from);
  for (size_t i = 0; i < n; i++) {
    if (i + kAhead < n && s[i + kAhead] >= 8)
      __builtin_prefetch(reinterpret_cast<void*>(s[i + kAhead] & ~uintptr_t{7}));
    releaseRCSlot(s + i);
  }
}

// The reference-counted store: release of the old value, store, count of the new value, marking barrier on
// the container.
inline void GC::writeBarrierRC(const void* container, void* slot, const void* value) {
  uintptr_t* s = static_cast<uintptr_t*>(slot);
  decrementRC(*s);
  *s = reinterpret_cast<uintptr_t>(value);
  incrementRC(*s);
  if (marking_) requeueIfMarked(container);
}

inline void GC::writeBarrierRCSlot(void* slot, const void* value) {
  uintptr_t v = reinterpret_cast<uintptr_t>(value);
  uintptr_t* s = static_cast<uintptr_t*>(slot);
  decrementRC(*s);
  *s = v;
  incrementRC(v);
  if (v >= 8) {
    GC* gc = gcOf(reinterpret_cast<void*>(v));
    if (gc->marking_) gc->requeueContainerOfSlot(slot);
  }
}

}  // namespace QZgc
