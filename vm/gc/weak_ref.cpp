// Weak references: creation through the weak-reference table, the sweep's pass that nulls those of dying
// targets, and the resurrection of a target read inside a presweep callback.
#include "vm/gc/weak_ref.h"

#include "vm/gc/large_alloc.h"
#include "vm/gc/small_alloc.h"

namespace QZgc {

GCWeakRef* GC::getWeakRef(const void* object) {
  if (void* found = weakRefs_.get(object)) return static_cast<GCWeakRef*>(found);
  uint8_t* bits = bitsOf(object);
  // A dying object gets the shared empty reference: nothing is allocated for it.
  if (sweeping_ && (*bits & kFreeItem) != kMarked) return static_cast<GCWeakRef*>(emptyWeakRef_);
  auto* ref = static_cast<GCWeakRef*>(alloc(sizeof(GCWeakRef), 0));
  ref->target_ = const_cast<void*>(object);
  weakRefs_.put(object, ref);
  *bits |= kHasWeakRef;
  // Explicit frees in a small block look the table up only when the block is flagged.
  if (pageKind(object) == kPageSmallBlock)
    static_cast<SmallBlock*>(blockHeaderOf(object))->flags |= SmallBlock::kHasWeakRefs;
  return ref;
}

void GC::clearWeakRef(void* object, bool allowShrink) {
  if (void* found = weakRefs_.remove(object, allowShrink)) static_cast<GCWeakRef*>(found)->target_ = nullptr;
  *bitsOf(object) &= ~kHasWeakRef;
}

void GC::processWeakRefs() {
  // Removal marks slots deleted and never moves entries, so iterating while clearing is safe.
  for (auto it = weakRefs_.begin(); it.valid(); it.next()) {
    auto* ref = static_cast<GCWeakRef*>(it.value());
    void* target = ref->target_;
    if (!target || (*bitsOf(target) & kFreeItem) == kMarked) {
      // Its holders may all be gone, but the table still hands it out.
      *bitsOf(ref) |= kMarked;
    } else {
      clearWeakRef(target, false);
    }
  }
  // At the smallest capacity a rehash could only copy the table (an empty one keeps its shared array).
  if (weakRefs_.capacity() > PointerHashtable::kMinCapacity &&
      uint64_t(weakRefs_.live()) * 5 < weakRefs_.capacity())
    weakRefs_.rehash(true);
}

void GC::resurrect(void* object) {
  // Queued and pushed (a failed push sets the overflow flag); the sweep drains the stack after presweep.
  if ((*bitsOf(object) & kFreeItem) == 0) markItem(object);
}

}  // namespace QZgc
