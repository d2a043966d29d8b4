// What a collected object is: the allocation flags of GC::alloc, the per-object bits byte, the header every
// collected block begins with, and the virtual base of objects the collector finalizes or traces exactly.
// Every collected address leads to its header by clearing the low 12 bits; the bits byte is found from the
// header's bits pointer and shift alone, for small and large blocks alike.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QZgc {

class GC;

// Flags of GC::alloc.
enum AllocFlags : uint32_t {
  kZero = 1,              // memory must be zero
  kContainsPointers = 2,  // may hold collected pointers; scanned or traced when marked
  kFinalize = 4,          // has a destructor that runs before the memory is reused
  kRCObject = 8,          // reference-counted object with a count word
  kExactlyTraced = 16,    // has a tracer instead of being scanned word by word
  kCanFail = 32,          // return null instead of aborting when no page can be had
};

// The per-object bits byte.
enum ObjectBits : uint8_t {
  kMarked = 1,
  kQueued = 2,
  kFreeItem = 3,  // both low bits: a free item, never seen on an allocated object
  kFinalizable = 4,
  kHasWeakRef = 8,
  kExact = 16,
};

// The allocator named by a block header. Its third virtual-table entry (after the two destructors) frees one
// object explicitly; deleting destructors of collected objects reach it through the header.
class GCAllocBase {
 public:
  virtual ~GCAllocBase() = default;
  virtual void free(void* item) = 0;
};

// The header fields common to small and large blocks, at the start of every collected block.
struct GCBlockHeader {
  uint8_t kind;  // 0 for every collected block
  uint8_t bitsShift;
  uint8_t containsPointers;
  uint8_t rcObject;
  uint32_t size;  // item size; large blocks: the page span less 48
  GC* gc;
  GCAllocBase* alloc;
  GCBlockHeader* next;
  uint8_t* bits;
};
static_assert(sizeof(GCBlockHeader) == 40);

inline GCBlockHeader* blockHeaderOf(const void* p) {
  return reinterpret_cast<GCBlockHeader*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t{0xFFF});
}
inline uint8_t* bitsOf(const void* p) {
  GCBlockHeader* b = blockHeaderOf(p);
  return b->bits + ((reinterpret_cast<uintptr_t>(p) & 0xFFF) >> b->bitsShift);
}
inline GC* gcOf(const void* p) {
  return blockHeaderOf(p)->gc;
}

// Base of collected objects with a virtual table: entry one and two are the destructors (the sweep calls the
// complete destructor of a dead finalizable object), entry three the tracer of exactly traced objects.
// A tracer marks the object's collected pointers for the given cursor and answers whether more cursors
// remain; large variable parts are traced 250 elements per cursor step.
class GCObject {
 public:
  // A finalizer may run out of memory, and the out-of-memory abort is an exception that unwinds to the entry
  // record through the sweep; so collected destructors are allowed to throw.
  virtual ~GCObject() noexcept(false) = default;
  virtual bool gcTrace(GC* gc, size_t cursor) { return false; }

  // Collected objects come only from GC::alloc through a placement new; an explicit delete gives the memory
  // back to the block's allocator after the destructor ran.
  static void* operator new(size_t, void* where) { return where; }
  static void operator delete(void* p) { blockHeaderOf(p)->alloc->free(p); }
  // A constructor that throws has destroyed what it built, but an optimised build may leave the derived
  // class's table in the object: the table word is cleared, so that the sweep finds nothing to destroy.
  static void operator delete(void*, void* where) { *static_cast<void**>(where) = nullptr; }
};

}  // namespace QZgc
