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
  if (!mark.mayMark(e + from, to - from)) return to < count;
  for (uint64_t i = from; i < to; i++) mark(e[i]);
  return to < count;
}

struct MarkPointer {
  QZgc::GC* gc;
  static bool mayMark(const uintptr_t*, uint64_t) { return true; }
  void operator()(uintptr_t w) const { gc->markItem(reinterpret_cast<const void*>(w)); }
};

// Numbers make up whole runs of many lists: a run whose atoms all have one tag that holds no pointer is
// passed over after one pass without branches (the tag bits that every atom has and that some atom has
// are then the same), and the others pay no call for the atoms that hold none.
struct MarkAtom {
  QZgc::GC* gc;
  static bool mayMark(const uintptr_t* e, uint64_t n) {
    uintptr_t some = 0, every = ~uintptr_t{0};
    for (uint64_t i = 0; i < n; i++) {
      some |= e[i];
      every &= e[i];
    }
    const uintptr_t tag = some & QZgc::kAtomTagMask;
    return tag != (every & QZgc::kAtomTagMask) || QZgc::atomMayHoldPointer(tag);
  }
  void operator()(uintptr_t w) const {
    if (QZgc::atomMayHoldPointer(w)) gc->markAtom(w);
  }
};

}  // namespace

uint32_t TracedListData::tracedCount() const {
  // A check word that no longer holds a length (a stray write) must not send the tracer past the block.
  const uint32_t n = check ^ listCookie();
  const uint32_t capacity = QZgc::blockHeaderOf(this)->size / 8 - 2;
  return std::min(n, capacity);
}

bool TracedPointerListData::gcTrace(QZgc::GC* gc, size_t cursor) {
  return traceElements(this, cursor, MarkPointer{gc});
}

bool TracedAtomListData::gcTrace(QZgc::GC* gc, size_t cursor) {
  return traceElements(this, cursor, MarkAtom{gc});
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
