// Root-memory blocks and stack roots; see root_memory.h. The memory of a block is preceded by one word that
// points back to its record, so that freeRootMemory finds the record from the pointer alone.
#include "vm/gc/root_memory.h"

#include <new>

#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"

namespace QZgc {

RootMemoryRecord::RootMemoryRecord(GC* gc, void* memory, size_t size, bool stackRoot)
    : GCRoot(gc, memory, size, kSizeFromVirtual), memory_(memory), size_(size) {
  interior_ = stackRoot;
  gc->linkRootMemory(this);
}

RootMemoryRecord::~RootMemoryRecord() {
  if (gc()) gc()->unlinkRootMemory(this);
}

void GC::linkRootMemory(RootMemoryRecord* r) {
  r->prevMemory_ = nullptr;
  r->nextMemory_ = rootMemory_;
  if (rootMemory_) rootMemory_->prevMemory_ = r;
  rootMemory_ = r;
}

void GC::unlinkRootMemory(RootMemoryRecord* r) {
  if (r->prevMemory_) {
    r->prevMemory_->nextMemory_ = r->nextMemory_;
  } else if (rootMemory_ == r) {
    rootMemory_ = r->nextMemory_;
  }
  if (r->nextMemory_) r->nextMemory_->prevMemory_ = r->prevMemory_;
  r->prevMemory_ = r->nextMemory_ = nullptr;
}

void* GC::allocRootMemory(size_t size) {
  if (size + 8 < size || size + 8 >= 0xFFFFFFFFull) abortTooLargeAllocation();
  char* memory = static_cast<char*>(systemAlloc(size + 8, 1));
  void* record = FixedMalloc::instance()->alloc(sizeof(RootMemoryRecord));
  auto* r = new (record) RootMemoryRecord(this, memory + 8, size);
  *reinterpret_cast<RootMemoryRecord**>(memory) = r;
  return memory + 8;
}

void GC::freeRootMemory(void* pointer) {
  if (!pointer) return;
  char* memory = static_cast<char*>(pointer) - 8;
  RootMemoryRecord* r = *reinterpret_cast<RootMemoryRecord**>(memory);
  r->~RootMemoryRecord();
  FixedMalloc::instance()->free(r);
  systemFree(memory);
}

}  // namespace QZgc
