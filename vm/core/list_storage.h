// Where the plain-storage guarded lists get their blocks, and whom they tell about them: allocation and
// release of a block, its real size (which is its capacity), the external-memory charge and the allocation
// observer of the owning collector. Everything the plain lists need of the memory manager goes through these
// few functions.
#pragma once

#include <cstddef>

namespace QZgc {
class GC;
}

namespace korvex {

// A zeroed block of at least `bytes` bytes from FixedMalloc (size classes up to 2016 bytes, whole pages
// above). Running out of memory takes the out-of-memory abort. Its first `filled` bytes may hold anything
// until the caller's copy overwrites them, before anything else reads them.
void* listStorageAlloc(size_t bytes, size_t filled = 0);

// The block's FixedMalloc size; slack beyond the request counts as capacity.
size_t listStorageSize(const void* block);

// Gives the block back to FixedMalloc (deferred inside a memory-protect scope).
void listStorageFree(void* block);

// The owning collector's external-memory account (gc may be null: a list without an owner).
void listChargeExternal(QZgc::GC* gc, size_t bytes);
void listReleaseExternal(QZgc::GC* gc, size_t bytes);

// The owning collector's allocation observer: a list replaced its storage, or was destroyed.
void listNotifyResize(QZgc::GC* gc, const void* header);
void listNotifyDestroyed(QZgc::GC* gc, const void* header);

}  // namespace korvex
