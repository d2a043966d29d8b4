// Storage of plain guarded lists, over the system allocator for now. The block carries its size in a 16-byte
// prefix (keeping the block 16-byte aligned), standing in for the size the fixed-size allocator keeps for its
// items. The collector's accounting and observer calls are empty until the lists are given a collector.
#include "vm/core/list_storage.h"

#include <cstdio>
#include <cstdlib>

namespace korvex {

namespace {
constexpr size_t kPrefix = 16;
}

void* listStorageAlloc(size_t bytes) {
  // Zeroed, as the fixed-size allocator's items are: slots past the length never hold stale words.
  auto* raw = static_cast<unsigned char*>(std::calloc(1, bytes + kPrefix));
  if (!raw) {
    std::fputs("error: out of memory\n", stderr);
    std::abort();
  }
  *reinterpret_cast<size_t*>(raw) = bytes;
  return raw + kPrefix;
}

size_t listStorageSize(const void* block) {
  return *reinterpret_cast<const size_t*>(static_cast<const unsigned char*>(block) - kPrefix);
}

void listStorageFree(void* block) {
  if (block) std::free(static_cast<unsigned char*>(block) - kPrefix);
}

void listChargeExternal(QZgc::GC*, size_t) {}
void listReleaseExternal(QZgc::GC*, size_t) {}
void listNotifyResize(QZgc::GC*, const void*) {}
void listNotifyDestroyed(QZgc::GC*, const void*) {}

void listAbortTooLarge() {
  std::fputs("Implementation limit exceeded: attempting to allocate too-large object\n", stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace korvex
