// The write barriers' out-of-line parts: queueing a scanned container again, finding the container of a
// slot, and the barriered range moves inside one object.
#include <algorithm>
#include <cstring>

#include "vm/gc/atom_bits.h"
#include "vm/gc/gc.h"

namespace QZgc {

void GC::requeueMarked(const void* container, uint8_t* bits) {
  *bits ^= kFreeItem;  // marked -> queued
  if (sweeping_) {
    // The work stacks are no longer drained once finalization has begun: mark it again right here. A
    // push that fails on the way leaves its object unmarked, and the finalize pass would free it while the
    // container holds it: the overflow is recovered before the store returns.
    scanObject(const_cast<void*>(container));
    drainAndRecoverOverflow();
    return;
  }
  uintptr_t c = reinterpret_cast<uintptr_t>(container);
  if (barrierStack_.push(c) || markStack_.push(c)) return;
  // Neither stack can grow: the overflow rescan finds it again through its marked referrer.
  *bits &= ~kQueued;
  overflowPush();
}

void* GC::containerOfSlot(const void* slot) {
  uintptr_t a = reinterpret_cast<uintptr_t>(slot);
  switch (pageMap_.kindOf(a)) {
    case kPageSmallBlock: {
      auto* b = static_cast<SmallBlock*>(blockHeaderOf(slot));
      if (a < reinterpret_cast<uintptr_t>(b->firstItem)) return nullptr;
      return static_cast<SmallObjectAllocator*>(b->alloc)->itemStart(b, a);
    }
    case kPageLargeHead:
    case kPageLargeTail:
      return findObjectStart(slot);
    default:
      return nullptr;
  }
}

void GC::requeueContainerOfSlot(const void* slot) {
  if (void* container = containerOfSlot(slot)) requeueIfMarked(container);
}

namespace {

bool requeuesOnMove(const void* object) {
  GCBlockHeader* h = blockHeaderOf(object);
  return h->containsPointers && h->size > kLargestSmallObject;
}

}  // namespace

void GC::moveWithBarrier(void* object, size_t destination, size_t source, size_t count, bool clearVacated) {
  if (destination == source || count == 0) return;
  // A large object may be traced in pieces: a move could carry an element not yet traced into a piece
  // already traced. A small object is traced in one step, so a move inside it changes nothing for marking.
  char* base = static_cast<char*>(object);
  const size_t bytes = count * sizeof(void*);
  std::memmove(base + destination, base + source, bytes);
  if (clearVacated) {
    // Exactly the part of the old range that the move left behind.
    const size_t gap = destination > source ? destination - source : source - destination;
    const size_t vacated = std::min(gap, bytes);
    if (destination < source) {
      std::memset(base + source + bytes - vacated, 0, vacated);  // moved down: the old range's tail
    } else {
      std::memset(base + source, 0, vacated);  // moved up: the old range's head
    }
  }
  // After the move: during the sweep the object is rescanned at once.
  if (marking_ && requeuesOnMove(object)) requeueIfMarked(object);
}

void GC::reverseWithBarrier(void* object, size_t offset, size_t count) {
  if (count < 2) return;
  auto* first = reinterpret_cast<uintptr_t*>(static_cast<char*>(object) + offset);
  std::reverse(first, first + count);
  if (marking_ && requeuesOnMove(object)) requeueIfMarked(object);
}

void GC::markAtom(uint64_t atom) {
  if (atomMayHoldPointer(atom)) markItem(reinterpret_cast<const void*>(atomPointer(atom)));
}

}  // namespace QZgc
