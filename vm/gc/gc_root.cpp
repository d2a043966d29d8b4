// Registration of roots with their collector; marking them is mark.cpp's markRoots.
#include "vm/gc/gc_root.h"

#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"

namespace QZgc {

GCRoot::GCRoot(GC* gc, bool exact) {
  const void* start = nullptr;
  size_t size = 0;
  FixedMalloc* fm = FixedMalloc::instance();
  if (fm && fm->findAllocation(this, &start, &size)) {
    start_ = start;
    sizeWord_ = size & ~uintptr_t{3};
  }
  if (exact) sizeWord_ |= kExactRoot;
  if (gc) gc->addRoot(this);
}

GCRoot::GCRoot(GC* gc, const void* start, size_t size, uintptr_t flags)
    : start_(start), sizeWord_((size & ~uintptr_t{3}) | (flags & 3)) {
  if (gc) gc->addRoot(this);
}

void* GCRoot::operator new(size_t size) {
  FixedMalloc* fm = FixedMalloc::instance();
  void* p = fm->alloc(size, FixedMalloc::kZero);
  fm->recordAllocation(p, size);
  return p;
}

void GCRoot::operator delete(void* p) {
  if (FixedMalloc* fm = FixedMalloc::instance()) {
    fm->clearRecord(p);
    fm->free(p);
  }
}

GCRoot::~GCRoot() {
  if (gc_) gc_->removeRoot(this);
}

void GCRoot::set(const void* start, size_t size) {
  if (gc_) {
    gc_->setRootRange(this, start, size);
    return;
  }
  start_ = start;
  sizeWord_ = (size & ~uintptr_t{3}) | (sizeWord_ & 3);
}

}  // namespace QZgc
