// Storage of plain guarded lists in FixedMalloc blocks. The collector's accounting and observer calls are
// empty until the collector (`GC`) exists; they are the only place that will have to learn of it.
#include "vm/core/list_storage.h"

#include <cstdint>

#include "vm/gc/fixed_malloc.h"

namespace korvex {

void* listStorageAlloc(size_t bytes) {
  // Zeroed: slots past the length never hold stale words.
  return QZgc::FixedMalloc::instance()->alloc(bytes, QZgc::FixedMalloc::kZero);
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

void listChargeExternal(QZgc::GC*, size_t) {}
void listReleaseExternal(QZgc::GC*, size_t) {}
void listNotifyResize(QZgc::GC*, const void*) {}
void listNotifyDestroyed(QZgc::GC*, const void*) {}

}  // namespace korvex
