// Script atoms as the memory manager sees them: a 64-bit word whose low three bits are its tag (1 object,
// 2 string, 3 namespace, 4 undefined, 5 boolean, 6 integer, 7 double) and whose other bits are a pointer for
// the pointer kinds; values below 4 are the typed nulls (0 the empty atom, 1 the null object, 2 the null
// string, 3 the null namespace). Object, string and namespace atoms are reference-counted. The atom write
// barrier keeps those counts and the marking invariant for every store of an atom into a collected object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/gc/gc.h"
#include "vm/gc/rc_object.h"

namespace QZgc {

using Atom = uint64_t;

enum AtomTag : uint64_t {
  kAtomObject = 1,
  kAtomString = 2,
  kAtomNamespace = 3,
  kAtomUndefined = 4,
  kAtomBoolean = 5,
  kAtomInteger = 6,
  kAtomDouble = 7,
};
inline constexpr Atom kAtomTagMask = 7;
inline constexpr Atom kEmptyAtom = 0;
inline constexpr Atom kNullObjectAtom = 1;

constexpr uint64_t atomTag(Atom a) {
  return a & kAtomTagMask;
}
constexpr uintptr_t atomPointer(Atom a) {
  return static_cast<uintptr_t>(a & ~kAtomTagMask);
}
// Tags 1-4 and 7: the kinds that may carry a pointer (undefined carries none, its pointer part is 0).
constexpr bool atomMayHoldPointer(Atom a) {
  return ((a - 1) & 4) == 0 || (a & 7) == 7;
}
// Whether every atom of the run has one tag and that tag never carries a pointer (a run of integers, of
// booleans, of empty atoms): then none of them is marked, counted or released. One pass without branches
// over the run: the tag bits that every atom has and that some atom has are then the same.
inline bool atomsShareAPointerFreeTag(const Atom* atoms, size_t n) {
  Atom some = 0, every = ~Atom{0};
  for (size_t i = 0; i < n; i++) {
    some |= atoms[i];
    every &= atoms[i];
  }
  const Atom tag = some & kAtomTagMask;
  return tag == (every & kAtomTagMask) && !atomMayHoldPointer(tag);
}
// Object, string and namespace atoms that are not typed nulls: their target is an RCObject.
constexpr bool atomIsCounted(Atom a) {
  return a >= 8 && atomTag(a) >= kAtomObject && atomTag(a) <= kAtomNamespace;
}

inline void atomIncrement(Atom a) {
  if (atomIsCounted(a)) RCObject::increment(reinterpret_cast<void*>(atomPointer(a)));
}
inline void atomDecrement(Atom a) {
  if (atomIsCounted(a)) RCObject::decrement(reinterpret_cast<void*>(atomPointer(a)));
}

// Stores an atom into a slot of a collected container: the old atom's count released, the store, the new
// atom's count taken, and the marking barrier when the new atom carries a pointer.
inline void atomWriteBarrier(GC* gc, const void* container, Atom* slot, Atom value) {
  atomDecrement(*slot);
  *slot = value;
  atomIncrement(value);
  if (gc->isMarking() && atomMayHoldPointer(value) && atomPointer(value)) gc->requeueIfMarked(container);
}
// The same for a slot known to hold no counted atom (freshly opened or cleared).
inline void atomWriteBarrierEmptySlot(GC* gc, const void* container, Atom* slot, Atom value) {
  *slot = value;
  atomIncrement(value);
  if (gc->isMarking() && atomMayHoldPointer(value) && atomPointer(value)) gc->requeueIfMarked(container);
}
// The slot form: the collector is the new atom's, the container the object that holds the slot.
inline void atomWriteBarrierSlot(Atom* slot, Atom value) {
  atomDecrement(*slot);
  *slot = value;
  atomIncrement(value);
  if (atomMayHoldPointer(value) && atomPointer(value)) {
    GC* gc = gcOf(reinterpret_cast<void*>(atomPointer(value)));
    if (gc->isMarking()) gc->requeueContainerOfSlot(slot);
  }
}
// Releases the atom in a slot and leaves the null-object atom there.
inline void atomRelease(Atom* slot) {
  atomDecrement(*slot);
  *slot = kNullObjectAtom;
}

}  // namespace QZgc
