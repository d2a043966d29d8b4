// The fatal stops of the guarded lists, the tracers of collected list storage and its data-pointer store
// (the lists themselves are templates in the header).
#include "vm/core/guarded_list.h"

#include "vm/lib/vm_string.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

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
// passed over after one pass without branches, and the others pay no call for the atoms that hold none.
// Strings, the commonest elements that hold one, are traced as they are met.
struct MarkAtom {
  QZgc::GC* gc;
  static bool mayMark(const uintptr_t* e, uint64_t n) { return !QZgc::atomsShareAPointerFreeTag(e, n); }
  void operator()(uintptr_t w) const {
    if (QZgc::atomTag(w) == QZgc::kAtomString)
      String::markFromTracer(gc, reinterpret_cast<const QZgc::GCObject*>(QZgc::atomPointer(w)));
    else if (QZgc::atomMayHoldPointer(w))
      gc->markAtom(w);
  }
};

}  // namespace

void copyIntoNewStorage(void* to, const void* from, size_t bytes) {
#if defined(__x86_64__)
  // About a core's second-level cache: smaller copies stay in it for the reads and appends that follow.
  constexpr size_t kStreamingBytes = size_t{256} << 10;
  if (bytes >= kStreamingBytes) {
    char* d = static_cast<char*>(to);
    const char* s = static_cast<const char*>(from);
    // Plainly up to the destination's next 64-byte line, then whole lines, then the rest plainly.
    const size_t head = (64 - (reinterpret_cast<uintptr_t>(d) & 63)) & 63;
    std::memcpy(d, s, head);
    d += head;
    s += head;
    bytes -= head;
    for (; bytes >= 64; d += 64, s += 64, bytes -= 64) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
      const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48));
      _mm_stream_si128(reinterpret_cast<__m128i*>(d), a);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16), b);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + 32), c);
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + 48), e);
    }
    // The streamed lines are ordered before every later store (the storage is installed next).
    _mm_sfence();
    std::memcpy(d, s, bytes);
    return;
  }
#endif
  std::memcpy(to, from, bytes);
}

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
