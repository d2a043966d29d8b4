// Storage of plain guarded lists in FixedMalloc blocks, the owning collector's external-memory account and
// its allocation observer.
#include "vm/core/list_storage.h"

#include <cstdint>

#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"

namespace korvex {

void* listStorageAlloc(size_t bytes, size_t filled) {
  // Zeroed: slots past the length never hold stale words.
  return QZgc::FixedMalloc::instance()->alloc(bytes, QZgc::FixedMalloc::kZero, filled);
}

size_t listStorageSize(const void* block) {
  // A page-aligned block is a large allocation; any other is an item, sized by its block header.
  if ((reinterpret_cast<uintptr_t>(block) & 4095) == 0)
    return QZgc::FixedMalloc::instance()->largeSize(block);
  return QZgc::FixedAlloc::blockOf(block)->itemSize;
}

void listStorageFree(void* block) {
  QZgc::FixedMalloc::instance()->free(block);
}

void listChargeExternal(QZgc::GC* gc, size_t bytes) {
  if (gc) gc->signalExternalAlloc(bytes, 1);
}

void listReleaseExternal(QZgc::GC* gc, size_t bytes) {
  if (gc) gc->signalExternalFree(bytes, 1);
}

void listNotifyResize(QZgc::GC* gc, const void* header) {
  if (gc && gc->allocationObserver) gc->allocationObserver->resize(header);
}

void listNotifyDestroyed(QZgc::GC* gc, const void* header) {
  if (gc && gc->allocationObserver) gc->allocationObserver->deallocation(header, 0);
}

}  // namespace korvex
