// The atom table's block management (allocation, growth, the enumeration cache), its entry operations with
// the atom barrier, and the heap holders with their weak variants.
#include "vm/core/inline_hashtable.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vm/core/error_messages.h"
#include "vm/core/script_rc_object.h"
#include "vm/core/toplevel.h"
#include "vm/gc/atom_bits.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/weak_ref.h"

namespace korvex {

using namespace hashtable;

namespace {

// The entry block: a virtual table, then the key/value words (and the two cache words). The tracer
// marks the pointer atoms among the first W words, 250 per cursor step.
class HashtableBlock : public QZgc::GCObject {
 public:
  static constexpr uint32_t kFlags = QZgc::kZero | QZgc::kContainsPointers | QZgc::kExactlyTraced;
  static constexpr uint32_t kSlice = 250;

  Atom* words() { return reinterpret_cast<Atom*>(this + 1); }

  bool gcTrace(QZgc::GC* gc, size_t cursor) override {
    uint32_t available = (QZgc::blockHeaderOf(this)->size - 8) / 8;
    // The table's words: the largest power of two that fits (1 at the least).
    uint32_t w = std::bit_floor(std::max(available, 1u));
    size_t begin = cursor * kSlice;
    size_t end = begin + kSlice < w ? begin + kSlice : w;
    Atom* a = words();
    size_t i = begin;
#if defined(__SSE2__)
    // Four words at a time: a group whose tags are all 0 and 4-6 (empty, undefined, boolean, integer) has
    // nothing to mark; any other group is traced word by word.
    const __m128i zero = _mm_setzero_si128(), four = _mm_set1_epi32(4), seven = _mm_set1_epi32(7);
    for (; i + 4 <= end; i += 4) {
      const __m128 ab = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)));
      const __m128 cd = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 2)));
      const __m128i tags = _mm_and_si128(_mm_castps_si128(_mm_shuffle_ps(ab, cd, 0x88)), seven);
      const __m128i pointerKinds =
          _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi32(tags, zero), _mm_cmplt_epi32(tags, four)),
                       _mm_cmpeq_epi32(tags, seven));
      if (_mm_movemask_epi8(pointerKinds) == 0) continue;
      for (size_t j = i; j < i + 4; j++) traceWord(gc, a[j]);
    }
#endif
    for (; i < end; i++) traceWord(gc, a[i]);
    return end < w;
  }

 private:
  static void traceWord(QZgc::GC* gc, Atom x) {
    switch (x & 7) {
      case 1:
      case 2:
      case 3:
        gc->markItem(reinterpret_cast<void*>(x & ~Atom{7}));
        break;
      case 7:
        // A double box or a weak reference, or (in a don't-enum table) an integer key carrying the mark:
        // only a word that designates a collected object is marked.
        if (x > 7) gc->markConservative(x, false);
        break;
      default:
        break;
    }
  }
};
// The words follow the virtual table (InlineHashtable::entries).
static_assert(sizeof(HashtableBlock) == sizeof(void*));

// What the atom barrier tests before it requeues the container.
bool holdsPointer(Atom a) {
  return QZgc::atomMayHoldPointer(a) && atomPointer(a);
}

}  // namespace

void* InlineHashtable::allocBlock(QZgc::GC* gc, uint32_t words, bool cache) {
  uint64_t n = uint64_t{words} + (cache ? 2 : 0);
  if (n - 1 >= (uint64_t{1} << 29)) QZgc::abortTooLargeAllocation();
  return new (gc->alloc(16 + 8 * (n - 1), HashtableBlock::kFlags)) HashtableBlock;
}

// The block pointer is stored with the marking barrier on the collected object that holds the table (the
// owner when the caller names it, else the one found from the table's address).
void InlineHashtable::install(void* block, uintptr_t flags, const void* owner) {
  void* word = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(block) | flags);
  if (!owner) {
    QZgc::GC::writeBarrierSlot(&block_, word);
    return;
  }
  QZgc::GC* gc = QZgc::gcOf(block);
  assert(gc->containerOfSlot(&block_) == owner);
  gc->writeBarrier(owner, &block_, word);
}

void InlineHashtable::initialize(QZgc::GC* gc, uint32_t capacity) {
  uint32_t p = pairsFor(capacity);
  exponent_ = log2Of(p) + 2;
  count_ = 0;
  install(allocBlock(gc, 2 * p, block_ & kHasIterCache), block_ & kFlagMask);
}

void InlineHashtable::destroy() {
  if (!block_) return;
  QZgc::GC* gc = QZgc::gcOf(blockObject());
  if (QZgc::AllocationObserver* observer = gc->allocationObserver) observer->deallocation(this, 0);
  // A block that died in the same sweep as its owner may be swept already: its words are not read.
  // An empty pair holds nothing (a key and its value are stored and cleared together).
  if (isReleasable(blockObject())) {
    Atom* a = entries();
    for (uint32_t i = 0, n = words(); i < n; i += 2) {
      if (a[i] == kEmptyKey) continue;
      releaseAtomSlot(&a[i]);
      releaseAtomSlot(&a[i + 1]);
    }
  }
  block_ = 0;
  count_ = 0;
  exponent_ = 0;
}

int InlineHashtable::putPlain(Atom key, Atom value, bool belowGrowthLimit) {
  Atom* a = entries();
  uint32_t i = 2 * firstPair(key, pairs());
  Atom found = a[i] & mask();
  if (!carriesNoPointer(value) || !carriesNoPointer(a[i + 1])) return 0;
  if (found == key) {
    a[i + 1] = value;
    return 1;
  }
  if (found != kEmptyKey || !carriesNoPointer(key)) return 0;
  if (belowGrowthLimit && reachesGrowthLimit(count_ + 1, pairs())) return 0;
  a[i] = key;
  a[i + 1] = value;
  count_++;
  return 2;
}

bool InlineHashtable::put(Atom key, Atom value) {
  if (int stored = putPlain(key, value, false)) return stored == 2;
  return putWithBarriers(key, value);
}

bool InlineHashtable::putWithBarriers(Atom key, Atom value) {
  Atom* a = entries();
  void* block = blockObject();
  QZgc::GC* gc = QZgc::gcOf(block);
  uint32_t i = find(key);
  bool made = false;
  // An existing entry keeps its don't-enumerate mark.
  if ((a[i] & mask()) != key) {
    QZgc::atomWriteBarrier(gc, block, &a[i], key);
    count_++;
    made = true;
  }
  QZgc::atomWriteBarrier(gc, block, &a[i + 1], value);
  return made;
}

namespace {

// A table whose last growth was refused tries again (and is refused again) before it takes another new key,
// so that it never fills up: the probe needs empty pairs.
void growBeforeNewKey(InlineHashtable& t, Atom key, Toplevel* toplevel) {
  if (reachesGrowthLimit(t.count(), t.pairs()) && !t.contains(key)) t.grow(toplevel);
}

}  // namespace

void InlineHashtable::add(Atom key, Atom value, Toplevel* toplevel) {
  // Far from the growth limit neither growth applies.
  if (!putPlain(key, value, true)) addGrowing(key, value, toplevel);
}

void InlineHashtable::addGrowing(Atom key, Atom value, Toplevel* toplevel) {
  growBeforeNewKey(*this, key, toplevel);
  if (put(key, value) && reachesGrowthLimit(count_, pairs())) grow(toplevel);
}

Atom InlineHashtable::remove(Atom key) {
  Atom* a = entries();
  uint32_t i = find(key);
  if ((a[i] & mask()) != key) return kUndefinedAtom;
  Atom value = a[i + 1];
  releaseAtomSlot(&a[i]);
  releaseAtomSlot(&a[i + 1]);
  a[i] = kDeletedKey;
  a[i + 1] = kDeletedKey;
  block_ |= kHasDeleted;
  return value;
}

bool InlineHashtable::propertyIsEnumerable(Atom key) const {
  Atom k = entries()[find(key)];
  if (block_ & kDontEnumSupport) return (k & ~kDontEnumBit) == key && !(k & kDontEnumBit);
  return k == key;
}

void InlineHashtable::setPropertyIsEnumerable(Atom key, bool enumerable) {
  if (!(block_ & kDontEnumSupport)) return;
  Atom* a = entries();
  uint32_t i = find(key);
  // The mark changes no count: the word names the same object either way.
  if ((a[i] & ~kDontEnumBit) == key) a[i] = enumerable ? key : key | kDontEnumBit;
}

namespace {

std::atomic<uint32_t> maxWordsForTesting{0};

}  // namespace

uint32_t InlineHashtable::maxWords() {
  uint32_t limit = maxWordsForTesting.load(std::memory_order_relaxed);
  return limit ? limit : kMaxWords;
}

void InlineHashtable::setMaxWordsForTesting(uint32_t words) {
  maxWordsForTesting.store(words, std::memory_order_relaxed);
}

void InlineHashtable::grow(Toplevel* toplevel) {
  uint32_t w = words();
  uint64_t newWords = (block_ & kHasDeleted) ? w : uint64_t{w} * 2;
  if (newWords > maxWords()) {
    if (toplevel) toplevel->throwError(kOutOfMemoryError);
    QZgc::abortTooLargeAllocation();
  }
  void* old = blockObject();
  QZgc::GC* gc = QZgc::gcOf(old);
  bool cache = block_ & kHasIterCache;
  auto* fresh = static_cast<HashtableBlock*>(allocBlock(gc, static_cast<uint32_t>(newWords), cache));
  Atom* from = static_cast<HashtableBlock*>(old)->words();
  Atom* to = fresh->words();
  if (cache) {
    to[newWords] = from[w];
    to[newWords + 1] = from[w + 1];
  }
  // Raw copies: the references move with the words, no count changes.
  uint32_t newPairs = static_cast<uint32_t>(newWords / 2);
  const uint64_t keyMask = mask();
  int32_t copied = 0;
  for (uint32_t i = 0; i < w; i += 2) {
    Atom k = from[i];
    if (k == kEmptyKey || k == kDeletedKey) continue;
    uint32_t at = probe(to, newPairs, k, keyMask);
    to[at] = k;
    to[at + 1] = from[i + 1];
    copied++;
  }
  // The references moved with the words: the old block is cleared, so that a stale word that still designates
  // it (a stack slot the conservative scan finds) traces no copy of an atom whose object may since be freed.
  std::memset(static_cast<void*>(from), 0, sizeof(Atom) * (w + (cache ? 2 : 0)));
  count_ = copied;
  exponent_ = log2Of(newWords) + 1;
  install(fresh, block_ & kFlagMask & ~kHasDeleted);
  if (QZgc::AllocationObserver* observer = gc->allocationObserver) observer->resize(this);
}

namespace {

// Zeroes n words (n even, at most a few dozen) with plain stores: a short clear of a size known only at run
// time is otherwise made a string instruction whose start-up costs more than the stores. The address goes
// through an empty statement the compiler cannot see into, so that it does not turn the loop into one.
void clearWords(uint64_t* w, uint32_t n) {
#if defined(__SSE2__) && defined(__GNUC__)
  for (uint32_t i = 0; i < n; i += 2) {
    uint64_t* p = w + i;
    __asm__("" : "+r"(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_setzero_si128());
  }
#else
  std::memset(w, 0, n * sizeof(uint64_t));
#endif
}

}  // namespace

template <class ForEach>
void InlineHashtable::fillFresh(QZgc::GC* gc, int32_t exponent, uintptr_t flags, int32_t count, bool grew,
                                const void* owner, ForEach forEach) {
  // Each stored atom counted, and the marking barrier once for the block (the first pointer store requeues
  // a marked block, the later ones find it requeued; nothing runs between them).
  exponent_ = exponent;
  count_ = 0;
  install(allocBlock(gc, words(), false), flags & kFlagMask & ~(kHasIterCache | kHasDeleted), owner);
  void* block = blockObject();
  Atom* a = entries();
  bool pointers = false;
  forEach([&](uint32_t at, Atom key, Atom value) {
    a[at] = key;
    a[at + 1] = value;
    QZgc::atomIncrement(key);
    QZgc::atomIncrement(value);
    pointers |= holdsPointer(key) || holdsPointer(value);
  });
  if (pointers && gc->isMarking()) gc->requeueIfMarked(block);
  count_ = count;
  if (grew)
    if (QZgc::AllocationObserver* observer = gc->allocationObserver) observer->resize(this);
}

bool InlineHashtable::initializeWith(QZgc::GC* gc, uint32_t capacity, uintptr_t flags, const Atom* pairs,
                                     uint32_t count, HashtableLayouts* layouts, const void* owner) {
  // A list of keys placed before goes to the same places.
  HashtableLayouts::Entry* keep = nullptr;
  if (layouts && count > 0 && count <= HashtableLayouts::kKeys) {
    const uint32_t set = layouts->setFor(capacity, pairs, count);
    for (uint32_t way = 0; way < HashtableLayouts::kWays; way++) {
      HashtableLayouts::Entry& e = layouts->entry(set, way);
      bool same = e.count == count && e.capacity == capacity && e.flags == flags;
      for (uint32_t n = 0; n < count && same; n++) same = e.keys[n] == pairs[2 * n];
      if (!same) continue;
      layouts->used(set, way);
      // The adds are refused where they are: at the growth to the final size.
      if (e.grew && (uint64_t{1} << (e.exponent - 1)) > maxWords()) return false;
      fillFresh(gc, e.exponent, flags, int32_t(count), e.grew, owner, [&](auto store) {
        for (uint32_t n = 0; n < count; n++) store(2 * uint32_t(e.pairAt[n]), pairs[2 * n], pairs[2 * n + 1]);
      });
      return true;
    }
    keep = &layouts->replaced(set);
  }
  const uint32_t given = count;
  // The additions replayed on plain words: probe, put and growth as add does them (a table whose growth
  // was never refused has no tombstones and never grows before a new key).
  const uint64_t keyMask = (flags & kDontEnumSupport) ? ~uint64_t{1} : ~uint64_t{0};
  uint32_t p = pairsFor(capacity);
  bool grew = false;
  int32_t used = 0;
  constexpr uint32_t kLocalWords = 64;
  uint64_t local[2][kLocalWords];
  std::vector<uint64_t> heap[2];
  auto wordsFor = [&](int which, uint32_t n) {
    if (n <= kLocalWords) {
      clearWords(local[which], n);
      return local[which];
    }
    heap[which].assign(n, 0);
    return heap[which].data();
  };
  int current = 0;
  // Where every key's first pair at the final size is a pair of its own (keys that are distinct), the adds
  // in any order end with each key there: the pairs go straight to those places, without the replay.
  uint64_t* w = nullptr;
  if (count <= kLocalWords / 2) {
    uint32_t final = p;
    for (uint32_t n = 1; n <= count; n++)
      if (reachesGrowthLimit(int32_t(n), final)) final *= 2;
    if (final <= kLocalWords / 2 && (final == p || uint64_t{2} * final <= maxWords())) {
      uint64_t seen = 0;
      bool apart = true;
      for (uint32_t n = 0; n < count && apart; n++) {
        uint32_t first = firstPair(pairs[2 * n], final);
        apart = !((seen >> first) & 1);
        seen |= uint64_t{1} << first;
      }
      if (apart) {
        w = wordsFor(current, 2 * final);
        for (uint32_t n = 0; n < count; n++) {
          uint32_t at = 2 * firstPair(pairs[2 * n], final);
          w[at] = pairs[2 * n];
          w[at + 1] = pairs[2 * n + 1];
        }
        grew = final > p;
        p = final;
        used = int32_t(count);
        count = 0;
      }
    }
  }
  if (!w) w = wordsFor(current, 2 * p);
  for (uint32_t n = 0; n < count; n++) {
    Atom key = pairs[2 * n];
    uint32_t i = probe(w, p, key, keyMask);
    bool made = (w[i] & keyMask) != key;
    if (made) {
      w[i] = key;
      used++;
    }
    w[i + 1] = pairs[2 * n + 1];
    if (!made || !reachesGrowthLimit(used, p)) continue;
    if (uint64_t{4} * p > maxWords()) return false;
    uint64_t* fresh = wordsFor(1 - current, 4 * p);
    used = 0;
    for (uint32_t k = 0; k < 2 * p; k += 2) {
      if (w[k] == kEmptyKey || w[k] == kDeletedKey) continue;
      uint32_t at = probe(fresh, 2 * p, w[k], keyMask);
      fresh[at] = w[k];
      fresh[at + 1] = w[k + 1];
      used++;
    }
    current = 1 - current;
    w = fresh;
    p *= 2;
    grew = true;
  }
  // Distinct keys (each made an entry) have their places kept.
  if (keep && used == int32_t(given) && p <= 256) {
    keep->count = given;
    keep->capacity = capacity;
    keep->flags = flags;
    keep->exponent = log2Of(p) + 2;
    keep->grew = grew;
    for (uint32_t n = 0; n < given; n++) {
      keep->keys[n] = pairs[2 * n];
      keep->pairAt[n] = uint8_t(probe(w, p, pairs[2 * n], keyMask) / 2);
    }
  }
  fillFresh(gc, log2Of(p) + 2, flags, used, grew, owner, [&](auto store) {
    for (uint32_t k = 0; k < 2 * p; k += 2)
      if (w[k] != kEmptyKey) store(k, w[k], w[k + 1]);
  });
  return true;
}

// ---- enumeration

void InlineHashtable::addCache() {
  void* old = blockObject();
  QZgc::GC* gc = QZgc::gcOf(old);
  auto* fresh = static_cast<HashtableBlock*>(allocBlock(gc, words(), true));
  Atom* from = static_cast<HashtableBlock*>(old)->words();
  std::memcpy(fresh->words(), from, sizeof(Atom) * words());
  // Moved, as grow moves them: the old block keeps no copies.
  std::memset(static_cast<void*>(from), 0, sizeof(Atom) * words());
  install(fresh, (block_ & kFlagMask) | kHasIterCache);
}

int32_t InlineHashtable::next(int32_t index) {
  ensureCache();
  Atom* a = entries();
  uint32_t w = words();
  bool dontEnum = block_ & kDontEnumSupport;
  if (index <= 0) {
    uint32_t position = findNth(a, w, 1, dontEnum);
    if (positionInRange(position, w)) {
      setCache(1, position);
      return 1;
    }
    setCache(0, 0);
    return 0;
  }
  if (static_cast<uint32_t>(index) > w) {
    setCache(0, 0);
    return 0;
  }
  uint32_t position = positionOf(index);
  if (!positionInRange(position, w)) {
    setCache(0, 0);
    return 0;
  }
  uint32_t following = nextPosition(a, w, position, dontEnum);
  if (!positionInRange(following, w)) {
    setCache(0, 0);
    return 0;
  }
  setCache(static_cast<uint64_t>(index) + 1, following);
  return index + 1;
}

void InlineHashtable::removeAt(int32_t index) {
  uint32_t position = positionOf(index);
  if (!positionInRange(position, words())) return;
  Atom* a = entries() + (position & ~kIntegerPass);
  releaseAtomSlot(&a[0]);
  releaseAtomSlot(&a[1]);
  a[0] = kDeletedKey;
  a[1] = kDeletedKey;
  block_ |= kHasDeleted;
}

void InlineHashtable::trace(QZgc::GC* gc) const {
  gc->markItem(blockObject());
}

// ---- holders

bool HashtableHolder::gcTrace(QZgc::GC* gc, size_t cursor) {
  table.trace(gc);
  return false;
}

HeapHashtable* HeapHashtable::create(QZgc::GC* gc, uint32_t capacity) {
  return make<HeapHashtable>(gc, capacity);
}

bool HeapHashtable::gcTrace(QZgc::GC* gc, size_t cursor) {
  table_.trace(gc);
  return false;
}

size_t HeapHashtable::size() const {
  return table_.wordBytes() + QZgc::blockHeaderOf(this)->size;
}

bool isDeadWeakAtom(Atom a) {
  if ((a & 7) != 7 || a <= 7) return false;
  return reinterpret_cast<QZgc::GCWeakRef*>(atomPointer(a))->get() == nullptr;
}

namespace {

Atom weakAtom(Atom a) {
  if (isWeakExempt(a)) return a;
  void* target = reinterpret_cast<void*>(atomPointer(a));
  return reinterpret_cast<uintptr_t>(QZgc::gcOf(target)->getWeakRef(target)) | 7;
}

// Dead weak keys (or values) become tombstones, so that the growth that follows can rehash in place.
void purge(InlineHashtable& t, bool keys) {
  Atom* a = t.entries();
  for (uint32_t i = 0; i < t.words(); i += 2) {
    if (a[i] == kEmptyKey || a[i] == kDeletedKey) continue;
    if (!isDeadWeakAtom(keys ? a[i] : a[i + 1])) continue;
    releaseAtomSlot(&a[i]);
    releaseAtomSlot(&a[i + 1]);
    a[i] = a[i + 1] = kDeletedKey;
    t.setHasDeleted();
  }
}

// A weak value's target as an atom: counted targets are script values and answer their own atom; any other
// target (a boxed number) answers the stored weak-reference atom.
Atom targetAtom(void* target, Atom stored) {
  if (!QZgc::blockHeaderOf(target)->rcObject) return stored;
  auto* object = static_cast<QZgc::GCObject*>(target);
  return static_cast<ScriptRCObject*>(static_cast<QZgc::RCObject*>(object))->toAtom();
}

}  // namespace

Atom WeakKeyHashtable::weakKey(Atom key) const {
  return weakAtom(key);
}

void WeakKeyHashtable::add(Atom key, Atom value, Toplevel* toplevel) {
  growBeforeNewKey(table_, weakKey(key), toplevel);
  if (table_.put(weakKey(key), value) && reachesGrowthLimit(table_.count(), table_.pairs())) {
    purge(table_, true);
    table_.grow(toplevel);
  }
}

int32_t WeakKeyHashtable::next(int32_t index) {
  int32_t i = table_.next(index);
  while (i && isDeadWeakAtom(table_.keyAt(i))) {
    table_.removeAt(i);
    i = table_.next(i);
  }
  return i;
}

void WeakValueHashtable::add(Atom key, Atom value, Toplevel* toplevel) {
  growBeforeNewKey(table_, key, toplevel);
  if (table_.put(key, weakAtom(value)) && reachesGrowthLimit(table_.count(), table_.pairs())) {
    purge(table_, false);
    table_.grow(toplevel);
  }
}

Atom WeakValueHashtable::resolve(Atom key, Atom stored) {
  if ((stored & 7) != 7 || stored <= 7) return stored;
  void* target = reinterpret_cast<QZgc::GCWeakRef*>(atomPointer(stored))->get();
  if (!target) {
    WeakValueHashtable::remove(key);
    return kUndefinedAtom;
  }
  return targetAtom(target, stored);
}

Atom WeakValueHashtable::get(Atom key) {
  return resolve(key, table_.get(key));
}

Atom WeakValueHashtable::remove(Atom key) {
  Atom stored = table_.remove(key);
  if ((stored & 7) != 7 || stored <= 7) return stored;
  void* target = reinterpret_cast<QZgc::GCWeakRef*>(atomPointer(stored))->get();
  if (!target) return kUndefinedAtom;
  return targetAtom(target, stored);
}

}  // namespace korvex
