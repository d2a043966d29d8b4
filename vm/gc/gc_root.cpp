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

GCRoot::~GCRoot() {
  if (gc_) gc_->removeRoot(this);
}

void GCRoot::set(const void* start, size_t size) {
  start_ = start;
  sizeWord_ = (size & ~uintptr_t{3}) | (sizeWord_ & 3);
}

}  // namespace QZgc
