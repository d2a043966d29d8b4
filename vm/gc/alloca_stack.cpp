// The collector's alloca stack: stack-like temporary memory for the interpreter, the compiled-code support
// calls and exception frames, kept in segments of root memory so that the final mark scans it. A mark taken
// by allocaPush is restored with allocaPopTo; the common pop inside one segment is inline in gc.h.
#include <algorithm>

#include "vm/gc/enter_frame.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/gc/gc.h"

namespace QZgc {

void GC::pushAllocaSegment(size_t size) {
  auto* s = static_cast<AllocaSegment*>(systemAlloc(sizeof(AllocaSegment)));
  s->start = static_cast<char*>(allocRootMemory(size));
  s->limit = s->start + size;
  s->previousTop = allocaTop_;
  s->previous = allocaSegment_;
  allocaSegment_ = s;
  allocaTop_ = s->start;
}

void GC::popAllocaSegment() {
  AllocaSegment* s = allocaSegment_;
  allocaSegment_ = s->previous;
  allocaTop_ = s->previousTop;
  freeRootMemory(s->start);
  systemFree(s);
}

void* GC::allocaPush(size_t size, AllocaMark& mark) {
  mark.gc = this;
  mark.top = allocaTop_;
  if (size + 7 < size || size + 7 >= (uint64_t{1} << 32)) abortTooLargeAllocation();
  size = (size + 7) & ~size_t{7};
  uintptr_t top = reinterpret_cast<uintptr_t>(allocaTop_);
  if (top + size < top) abortTooLargeAllocation();
  if (top + size > reinterpret_cast<uintptr_t>(allocaSegment_->limit))
    pushAllocaSegment(std::max<size_t>(kAllocaFirstSegment, size));
  void* p = allocaTop_;
  allocaTop_ = static_cast<char*>(allocaTop_) + size;
  return p;
}

void GC::allocaPopSegments(void* top) {
  auto inside = [&](AllocaSegment* s) { return top >= s->start && top <= s->limit; };
  while (!inside(allocaSegment_) && allocaSegment_->previous) popAllocaSegment();
  allocaTop_ = top;
}

}  // namespace QZgc
