// Where the plain-storage guarded lists get their blocks, and whom they tell about them: allocation and
// release of a block, its real size (which is its capacity), the external-memory charge and the allocation
// observer of the owning collector, and the too-large abort. Everything the lists need of the memory manager
// goes through these few functions, so that they can move onto the fixed-size allocator and the collector's
// accounting without the lists changing.
#pragma once

#include <cstddef>

namespace QZgc {
class GC;
}

namespace korvex {

// A zeroed block of at least `bytes` bytes, 8-byte aligned. Running out of memory ends the process.
void* listStorageAlloc(size_t bytes);

// The block's size; slack beyond the request counts as capacity.
size_t listStorageSize(const void* block);

// Gives the block back.
void listStorageFree(void* block);

// The owning collector's external-memory account (gc may be null: a list without an owner).
void listChargeExternal(QZgc::GC* gc, size_t bytes);
void listReleaseExternal(QZgc::GC* gc, size_t bytes);

// The owning collector's allocation observer: a list replaced its storage, or was destroyed.
void listNotifyResize(QZgc::GC* gc, const void* header);
void listNotifyDestroyed(QZgc::GC* gc, const void* header);

// "Implementation limit exceeded: attempting to allocate too-large object", then the process ends.
[[noreturn]] void listAbortTooLarge();

}  // namespace korvex
