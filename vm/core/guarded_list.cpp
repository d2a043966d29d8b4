// The fatal stops of the guarded lists, the tracers of collected list storage and its data-pointer store
// (the lists themselves are templates in the header).
#include "vm/core/guarded_list.h"

namespace korvex {

namespace {

// Marks elements 250 * cursor up to 250 * cursor + 250 or the count; answers whether more remain.
template <class Mark>
bool traceElements(TracedListData* d, size_t cursor, Mark mark) {
  const uint64_t count = d->tracedCount();
  const uint64_t from = uint64_t(cursor) * 250;
  if (from >= count) return false;
  const uint64_t to = std::min(count, from + 250);
  uintptr_t* e = d->elements();
  for (uint64_t i = from; i < to; i++) mark(e[i]);
  return to < count;
}

}  // namespace

uint32_t TracedListData::tracedCount() const {
  // A check word that no longer holds a length (a stray write) must not send the tracer past the block.
  const uint32_t n = check ^ listCookie();
  const uint32_t capacity = QZgc::blockHeaderOf(this)->size / 8 - 2;
  return std::min(n, capacity);
}

bool TracedPointerListData::gcTrace(QZgc::GC* gc, size_t cursor) {
  return traceElements(this, cursor, [gc](uintptr_t w) { gc->markItem(reinterpret_cast<const void*>(w)); });
}

bool TracedAtomListData::gcTrace(QZgc::GC* gc, size_t cursor) {
  // Numbers and other atoms without a pointer are skipped here, without a call for each.
  return traceElements(this, cursor, [gc](uintptr_t w) {
    if (QZgc::atomMayHoldPointer(w)) gc->markAtom(w);
  });
}

void installTracedListData(TracedListHeader& h, TracedListData* data) {
  // The container is looked for only while marking: outside it the barrier is the store alone.
  h.data = data;
  QZgc::GC* gc = QZgc::gcOf(data);
  if (gc->isMarking()) gc->requeueContainerOfSlot(&h.data);
}

// A trap rather than abort(): no handler, no atexit work, no flush runs over memory that was overwritten.
void fatalListCorruption() {
  __builtin_trap();
}

void fatalGCListCorruption() {
  __builtin_trap();
}

}  // namespace korvex
