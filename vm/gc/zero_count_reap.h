// The reaper's walk over the zero-count table's entries (ZeroCountTable::visitEntries), as a template over
// how one reaped object is destroyed: the collector's own walk calls every destructor through the virtual
// table (VirtualDestroy); a client whose reaped objects are mostly of one type instantiates the walk with a
// destroyer that reaches that type's destructor directly, and installs it (ZeroCountTable::setEntryLoop).
// Either way the same destructors run on the same objects in the same order.
#pragma once

#include "vm/gc/gc.h"
#include "vm/gc/gc_callback.h"
#include "vm/gc/rc_object.h"
#include "vm/gc/zero_count_table.h"

namespace QZgc {

// Every object through its virtual table. kCommonItemSize: the item size of the commonest type the
// destroyer reaches directly (0: none), given to the small allocator's release.
struct VirtualDestroy {
  static constexpr uint32_t kCommonItemSize = 0;
  static void destroy(GCObject* object) { object->~GCObject(); }
  // What the destructor of an object reaped a few entries later reads first, for a destroyer that knows.
  static void fetch(GCObject*) {}
};

template <class Destroy>
ZeroCountTable::ReapTally ZeroCountTable::visitEntries() {
  ReapTally tally{0, 0};
  GC* const gc = gc_;
  while (main_.count > 0) {
    const uint32_t index = --main_.count;
    // The entry is the one right below the top of the current block, as every move of the table leaves it
    // (the top stands count % kEntriesPerBlock entries above the block, a full block's top at its limit);
    // the block table is asked only when the current block holds none.
    void** block = main_.block;
    void** slot = main_.top - 1;
    if (__builtin_expect(slot < block, 0)) {
      block = blocks_[index / kEntriesPerBlock];
      main_.block = block;
      main_.limit = block + kEntriesPerBlock;
      slot = block + index % kEntriesPerBlock;
    }
    const uintptr_t inBlock = static_cast<uintptr_t>(slot - block);
    void* object = *slot;
    // The entries below are visited next: their objects' block headers are fetched twice as far ahead as
    // their count words and bits bytes, which are found from the headers (the header of an entry still
    // below the block's first two lines is not fetched ahead). A cleared (null) entry fetches nothing: a
    // fetch of address 0 costs a failed page walk, and most entries of a batch can be cleared ones.
    auto fetchAhead = [](void* ahead) {
      if (ahead) {
        __builtin_prefetch(ahead);
        __builtin_prefetch(bitsOf(ahead));
      }
    };
    if (inBlock >= 2 * kReapAhead) {
      if (void* far = slot[-static_cast<ptrdiff_t>(2 * kReapAhead)]) __builtin_prefetch(blockHeaderOf(far));
      fetchAhead(slot[-static_cast<ptrdiff_t>(kReapAhead)]);
    } else if (inBlock >= kReapAhead) {
      fetchAhead(slot[-static_cast<ptrdiff_t>(kReapAhead)]);
    }
    // Halfway there the objects' own lines have come: the destroyer starts what their destructors read.
    if (inBlock >= kReapAhead / 2)
      if (void* near = slot[-static_cast<ptrdiff_t>(kReapAhead / 2)])
        Destroy::fetch(static_cast<GCObject*>(near));
    if (__builtin_expect(inBlock == 0, 0) && index != 0) {
      // The block is exhausted: its page goes to the cache and the previous (full) block is current.
      const uint32_t blockIndex = index / kEntriesPerBlock;
      blocks_[blockIndex] = nullptr;
      cachePage(block);
      blockCursor_ = blockIndex;
      void** previous = blocks_[blockIndex - 1];
      main_ = {previous, previous + kEntriesPerBlock, previous + kEntriesPerBlock, index};
    } else {
      main_.top = slot;
    }
    if (!object) continue;
    uint32_t& w = static_cast<RCObject*>(static_cast<GCObject*>(object))->composite_;
    if (w & rc_word::kPinned) {
      // Without a pinned page it simply leaves the table with its zero count.
      if (!appendPinned(object, &w)) w &= ~(rc_word::kInTable | rc_word::kIndexMask | rc_word::kPinned);
      continue;
    }
    w &= ~(rc_word::kInTable | rc_word::kIndexMask);
    // Callbacks that leave the per-object notification to the base have taken themselves off it.
    if (gc->objectCallbacks_ != 0) {
      for (GCCallback* c = gc->callbacks_; c;) {
        GCCallback* next = c->next_;
        c->prereapObject(object);
        c = next;
      }
    }
    GCBlockHeader* header = blockHeaderOf(object);
    tally.bytes += header->size;
    tally.objects++;
    // What the object's delete does, with the small allocator's free called directly: its destructor, then
    // the memory back to its block's allocator (large blocks have bits shift 12).
    Destroy::destroy(static_cast<GCObject*>(object));
    if (header->bitsShift != 12) {
      static_cast<SmallObjectAllocator*>(header->alloc)->release<Destroy::kCommonItemSize>(gc, object);
    } else {
      header->alloc->free(object);
    }
  }
  return tally;
}

}  // namespace QZgc
