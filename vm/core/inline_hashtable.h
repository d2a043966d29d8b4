// The VM's table from atom keys to atom values: dynamic properties of script objects, dictionaries and the
// general atom maps of the VM and the player. InlineHashtable is embedded in a collected object and keeps
// its key/value pairs in one collected block (open addressing, power-of-two size, tombstones until the next
// rehash, growth at 80 percent, an optional don't-enumerate mark per key, integer keys enumerated first; the
// arithmetic is hashtable_probe.h). The heap holders wrap one table in a collected object; two of them hold
// their keys or values through weak references.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/atom.h"
#include "vm/core/hashtable_probe.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_object.h"

namespace korvex {

class HashtableLayouts;
class Toplevel;

class InlineHashtable {
 public:
  enum BlockFlags : uintptr_t { kDontEnumSupport = 1, kHasDeleted = 2, kHasIterCache = 4, kFlagMask = 7 };
  static constexpr uint32_t kMaxWords = 1u << 27;
  // The largest table growth makes, kMaxWords unless a test lowers it (0 restores it).
  static uint32_t maxWords();
  static void setMaxWordsForTesting(uint32_t words);

  InlineHashtable() = default;
  InlineHashtable(const InlineHashtable&) = delete;
  InlineHashtable& operator=(const InlineHashtable&) = delete;

  // The table must lie inside a collected object (the block store finds its container from its address).
  void initialize(QZgc::GC* gc, uint32_t capacity);
  void destroy();
  bool isInitialized() const { return exponent_ != 0; }
  void setDontEnumSupport() { block_ |= kDontEnumSupport; }
  void setHasDeleted() { block_ |= kHasDeleted; }
  bool hasDontEnumSupport() const { return block_ & kDontEnumSupport; }

  // Word index of the pair where key lives or would go.
  uint32_t find(Atom key) const { return hashtable::probe(entries(), pairs(), key, mask()); }
  Atom get(Atom key) const {
    const Atom* a = entries();
    uint32_t i = find(key);
    return a[i] == key ? a[i + 1] : kUndefinedAtom;
  }
  // The value word of key when the key's own first pair holds it (where most probes end), else null. Its
  // value is what get answers; storing there a word that carries no pointer over one that carries none is
  // what put does (no barrier applies to either word).
  Atom* valueAtFirstPair(Atom key) const {
    if (!isInitialized()) return nullptr;
    Atom* a = entries();
    const uint32_t i = 2 * hashtable::firstPair(key, pairs());
    return (a[i] & mask()) == key ? a + i + 1 : nullptr;
  }
  // The value word of key when the table has the given exponent (not 0) and the key sits at the word index
  // find answered for a table of that size, else null: a caller that remembers where a key was finds it
  // there again without the hash while the table keeps its size and the key its pair.
  Atom* valueAtWord(Atom key, uint32_t word, int32_t exponent) const {
    if (exponent_ != exponent) return nullptr;
    Atom* a = entries();
    return (a[word] & mask()) == key ? a + word + 1 : nullptr;
  }
  // Integers, booleans and the words below 8 (the typed nulls, undefined, empty and deleted pairs): no count
  // and no marking barrier applies to them (only words that hold a pointer are counted).
  static bool carriesNoPointer(Atom a) { return a < 8 || (a & 7) - QZgc::kAtomBoolean < 2; }
  // Answers whether a new entry was made (the table does not grow here).
  bool put(Atom key, Atom value);
  // put, then growth at the limit. Growth beyond maxWords() is Error 1000 through the toplevel when one is
  // given (the entry stays, the block is not replaced), else the too-large abort.
  void add(Atom key, Atom value, Toplevel* toplevel = nullptr);
  // The value taken out (its reference already released), or undefined.
  Atom remove(Atom key);
  bool contains(Atom key) const { return (entries()[find(key)] & mask()) == key; }
  bool propertyIsEnumerable(Atom key) const;
  void setPropertyIsEnumerable(Atom key, bool enumerable);

  // Enumeration: next(0) starts, 0 ends; indexes are 1-based.
  int32_t next(int32_t index);
  Atom keyAt(int32_t index) {
    uint32_t position = positionOf(index);
    if (!hashtable::positionInRange(position, words())) return kNullStringAtom;
    return keyWord(entries()[position & ~hashtable::kIntegerPass]);
  }
  Atom valueAt(int32_t index) {
    uint32_t position = positionOf(index);
    if (!hashtable::positionInRange(position, words())) return kUndefinedAtom;
    return entries()[(position & ~hashtable::kIntegerPass) + 1];
  }
  void removeAt(int32_t index);
  // The walk that `for (i = next(0); i; i = next(i))` with keyAt(i) and valueAt(i) makes (Walk below).
  class Walk;
  // Lazy walks in progress, for a caller that gives them all the cache before anything script may do.
  class LazyWalks;
  template <class Visit>
  void enumerate(Visit&& visit);

  // Growth at the limit: a table with tombstones is rehashed at the same size, otherwise doubled.
  void grow(Toplevel* toplevel = nullptr);

  // For a table not initialized yet: the table that initialize(gc, capacity), the given flags and add of
  // each key/value pair in order make (the same entries in the same places, so the same enumeration),
  // with one block of the final size. Keys are as add takes them. Answers false, leaving the table
  // uninitialized, when the additions would grow it beyond maxWords(); the caller adds one by one then.
  // Layouts (HashtableLayouts, below), when given, keep the places of the pairs and place a key list met
  // again there. Owner, when given, is the collected object (from its start) that holds the table: the
  // block's marking barrier goes to it without looking it up from the table's address.
  bool initializeWith(QZgc::GC* gc, uint32_t capacity, uintptr_t flags, const Atom* pairs, uint32_t count,
                      HashtableLayouts* layouts = nullptr, const void* owner = nullptr);

  // Starts the loads of the entry words' lines, for a caller that reads them all soon (destroy does).
  void fetchEntries() const {
    if (!block_) return;
    const char* first = reinterpret_cast<const char*>(entries());
    __builtin_prefetch(first);
    __builtin_prefetch(first + words() * sizeof(Atom) - 1);
  }

  // Starts the loads that marking the block and scanning it, or destroy, read first: the block's header
  // line (its bits and collector) and the entry words' lines.
  void fetchBlock() const {
    if (!block_) return;
    __builtin_prefetch(QZgc::blockHeaderOf(blockObject()));
    fetchEntries();
  }

  int32_t count() const { return count_; }
  uint32_t pairs() const { return exponent_ ? 1u << (exponent_ - 2) : 0; }
  uint32_t words() const { return exponent_ ? 1u << (exponent_ - 1) : 0; }
  int32_t exponent() const { return exponent_; }
  uintptr_t flags() const { return block_ & kFlagMask; }
  // Bytes of the entry words (and the enumeration cache).
  size_t wordBytes() const { return (words() + ((block_ & kHasIterCache) ? 2 : 0)) * sizeof(Atom); }
  void trace(QZgc::GC* gc) const;

  // Raw entry words (tests and memory reports): after the block's virtual table.
  Atom* entries() const {
    return block_ ? reinterpret_cast<Atom*>(reinterpret_cast<char*>(blockObject()) + sizeof(void*)) : nullptr;
  }

 private:
  uint64_t mask() const { return (block_ & kDontEnumSupport) ? ~uint64_t{1} : ~uint64_t{0}; }
  void* blockObject() const { return reinterpret_cast<void*>(block_ & ~kFlagMask); }
  void install(void* block, uintptr_t flags, const void* owner = nullptr);
  // put's stores where the key's first pair settles the probe and no word stored or replaced holds a
  // pointer (the barriers would change no count and requeue nothing): 1 for a value replaced, 2 for a new
  // entry, 0 (nothing changed) where that does not apply or, when belowGrowthLimit, where a new entry would
  // reach the growth limit.
  int putPlain(Atom key, Atom value, bool belowGrowthLimit);
  // put for any words: the probe, then each store through the atom barrier.
  [[gnu::noinline]] bool putWithBarriers(Atom key, Atom value);
  // add with its growth before and after the put.
  [[gnu::noinline]] void addGrowing(Atom key, Atom value, Toplevel* toplevel);
  void* allocBlock(QZgc::GC* gc, uint32_t words, bool cache);
  // The entry's position: the cached one when the index is the cached index, else the n-th by the order.
  uint32_t positionOf(int32_t index) {
    if (index < 1) return words() + 1;
    Atom* a = entries();
    if ((block_ & kHasIterCache) && a[words()] == static_cast<uint64_t>(index))
      return static_cast<uint32_t>(a[words() + 1]);
    return hashtable::findNth(a, words(), static_cast<uint32_t>(index), block_ & kDontEnumSupport);
  }
  Atom keyWord(Atom k) const { return (block_ & kDontEnumSupport) ? k & ~hashtable::kDontEnumBit : k; }
  void ensureCache() {
    if (!(block_ & kHasIterCache)) addCache();
  }
  void addCache();
  void setCache(uint64_t index, uint64_t position) {
    Atom* a = entries();
    a[words()] = index;
    a[words() + 1] = position;
  }

  // Installs a fresh block for 2^(exponent - 2) pairs and stores on it, as put stores them, each key and
  // value that forEach(store) passes to store(word index, key, value) (each at its own pair).
  template <class ForEach>
  void fillFresh(QZgc::GC* gc, int32_t exponent, uintptr_t flags, int32_t count, bool grew, const void* owner,
                 ForEach forEach);

  uintptr_t block_ = 0;
  int32_t count_ = 0;
  int32_t exponent_ = 0;
};

// The places of the pairs of tables initializeWith made lately, for a caller that makes many tables of the
// same keys (a decoder reading records). Where a table is made and replayed adds place each key depends
// only on the capacity, the flags and the key words in their order, so a list of distinct keys met again
// goes straight to the places found the first time; the table is the one the adds make, as always. Key
// words are kept as numbers: a word met again is the same word, whatever it designates by then.
class HashtableLayouts {
 public:
  HashtableLayouts() {
    for (Entry& e : entries_) e.count = 0;
    for (uint8_t& w : lastUsed_) w = 0;
  }
  HashtableLayouts(const HashtableLayouts&) = delete;
  HashtableLayouts& operator=(const HashtableLayouts&) = delete;

 private:
  friend class InlineHashtable;
  static constexpr uint32_t kKeys = 32;
  // Sets of two entries: a list goes to the set its first and last keys, count and capacity choose, and
  // takes the entry of the set used less lately, so that lists made by turns (a decoder's record and the
  // records nested in it) keep their places also when they fall into one set.
  static constexpr uint32_t kWays = 2;
  static constexpr uint32_t kSets = 8;
  struct Entry {
    uint32_t count;  // 0: nothing kept
    uint32_t capacity;
    uintptr_t flags;
    int32_t exponent;
    bool grew;
    uint8_t pairAt[kKeys];  // each pair's pair index in the table
    Atom keys[kKeys];
  };
  uint32_t setFor(uint32_t capacity, const Atom* pairs, uint32_t count) const {
    uint32_t h = (static_cast<uint32_t>(pairs[0]) >> 3) * 0x9E3779B1u ^
                 (static_cast<uint32_t>(pairs[2 * count - 2]) >> 3) * 0x85EBCA6Bu ^ count * 0xC2B2AE35u ^
                 capacity;
    return (h >> 16) % kSets;
  }
  Entry& entry(uint32_t set, uint32_t way) { return entries_[set * kWays + way]; }
  void used(uint32_t set, uint32_t way) { lastUsed_[set] = static_cast<uint8_t>(way); }
  // The entry a list new to its set replaces (and, from then on, the set's last used one).
  Entry& replaced(uint32_t set) {
    uint32_t way = 1u - lastUsed_[set];
    used(set, way);
    return entry(set, way);
  }
  Entry entries_[kSets * kWays];
  uint8_t lastUsed_[kSets];
};

// The walk that `for (i = next(0); i; i = next(i))` with keyAt(i) and valueAt(i) makes, with each entry's
// position found once: the same (key, value) pairs in the same order and the same cache words at every
// step, also when visit changes the table or enumerates it itself (each step reads the table as it is then,
// as next does). visit(key, value) answers whether to go on; a stop leaves the cache at the entry just
// visited, as leaving that loop there does.
//
// A lazy walk serves a caller that knows every point where anything other than the walk may read the
// enumeration cache. next gives a table without a cache one first (a copy of its whole block), then keeps
// the cache at the entry being visited; only a step of an enumeration reads it: the walk's own next step,
// and a for-in, a native walk or another walk, all of which can only start while script runs (a for-in
// begun before this walk cannot take a step until the walk is over). So a lazy walk goes through the slots
// of a table without a cache and makes none, until its caller calls cache() before anything script may do:
// that gives the table the cache the plain walk has at the entry being visited, and from then on each step
// is the plain walk's. A stop at an entry and an exception out of a visit give the cache too. A table that
// ends a lazy walk without a cache is the table the plain walk leaves with the cache at its start, (0, 0),
// which every step reads as no cache.
class InlineHashtable::Walk {
 public:
  Walk(InlineHashtable* table, bool lazy) : table_(table) {
    if (!lazy) table->ensureCache();
    cached_ = (table->block_ & kHasIterCache) != 0;
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  bool cached() const { return cached_; }

  // Gives the table the cache the plain walk has at the entry being visited. Only while a visit runs.
  void cache() {
    if (cached_) return;
    // next(i) makes a missing cache and sets it to (i + 1, the position after the i-th entry): the table has
    // not changed since the walk found that position.
    table_->next(index_ - 1);
    cached_ = true;
  }

  // visit(key, value) for each entry, answering whether to go on.
  template <class Visit>
  void run(Visit&& visit) {
    try {
      walk(visit);
    } catch (...) {
      // An exception from a visit leaves the cache at the entry being visited.
      if (index_ > 0) cache();
      throw;
    }
  }

 private:
  template <class Visit>
  void walk(Visit& visit);
  void setCache(uint64_t index, uint64_t position) {
    if (cached_) table_->setCache(index, position);
  }

  InlineHashtable* table_;
  bool cached_;
  int32_t index_ = 0;
};

template <class Visit>
void InlineHashtable::Walk::walk(Visit& visit) {
  using hashtable::findNth;
  using hashtable::kIntegerPass;
  using hashtable::nextPosition;
  using hashtable::positionInRange;
  InlineHashtable& t = *table_;
  Atom* a = t.entries();
  uint32_t w = t.words();
  // Until the table has a cache nothing but this walk is at it: a small table's order is read at once.
  const bool byBits = !cached_ && w <= 2 * hashtable::kOrderBitsPairs;
  hashtable::OrderBits order;
  if (byBits) order = hashtable::OrderBits(a, w, t.block_ & kDontEnumSupport);
  uint32_t position = byBits ? order.take(w) : findNth(a, w, 1, t.block_ & kDontEnumSupport);
  for (int32_t index = 1;; index++) {
    if (!positionInRange(position, w)) return setCache(0, 0);
    index_ = index;
    setCache(static_cast<uint64_t>(index), position);
    // keyAt(index) and valueAt(index): the cache just written answers their position.
    const Atom* entry = a + (position & ~kIntegerPass);
    if (!visit(t.keyWord(entry[0]), entry[1])) return cache();
    if (!cached_) {
      // Nothing but this walk has been at the table (it would have been given the cache first).
      position = byBits ? order.take(w) : nextPosition(a, w, position, t.block_ & kDontEnumSupport);
      continue;
    }
    // next(index), on the table as it is now.
    t.ensureCache();
    a = t.entries();
    w = t.words();
    if (static_cast<uint32_t>(index) > w) return setCache(0, 0);
    uint32_t at = t.positionOf(index);
    if (!positionInRange(at, w)) return setCache(0, 0);
    position = nextPosition(a, w, at, t.block_ & kDontEnumSupport);
  }
}

// The lazy walks in progress, innermost first: each Entry is one, in the list while it lives (on the native
// stack, inside the walks it is nested in). cacheAll() gives every walk still without a cache the cache
// the plain walk has at the entry it is visiting (Walk::cache): a caller calls it before anything script
// may do, so script only ever sees the tables the plain walks would have left.
class InlineHashtable::LazyWalks {
 public:
  class Entry {
   public:
    Entry(LazyWalks* walks, InlineHashtable* table)
        : walk(table, true), outer_(walks->innermost_), walks_(walks) {
      walks->innermost_ = this;
      if (!walk.cached()) walks->uncached_++;
    }
    ~Entry() {
      walks_->innermost_ = outer_;
      if (!walk.cached()) walks_->uncached_--;
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    Walk walk;

   private:
    friend class LazyWalks;
    Entry* outer_;
    LazyWalks* walks_;
  };

  void cacheAll() {
    if (uncached_ == 0) return;
    for (Entry* e = innermost_; e; e = e->outer_) e->walk.cache();
    uncached_ = 0;
  }

 private:
  Entry* innermost_ = nullptr;
  uint32_t uncached_ = 0;
};

template <class Visit>
void InlineHashtable::enumerate(Visit&& visit) {
  Walk(this, false).run(visit);
}

// A table in a collected object of its own, with a virtual interface.
class HashtableHolder : public QZgc::GCObject {
 public:
  ~HashtableHolder() override { table.destroy(); }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  InlineHashtable table;
};

class HeapHashtable : public QZgc::GCObject {
 public:
  // Holders are allocated zeroed, with pointers, finalized and exactly traced.
  static constexpr uint32_t kHolderFlags =
      QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced;
  static HeapHashtable* create(QZgc::GC* gc, uint32_t capacity = 2);

  ~HeapHashtable() override { table_.destroy(); }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  virtual int32_t next(int32_t index) { return table_.next(index); }
  virtual void add(Atom key, Atom value, Toplevel* toplevel = nullptr) { table_.add(key, value, toplevel); }
  virtual Atom get(Atom key) { return table_.get(key); }
  virtual Atom remove(Atom key) { return table_.remove(key); }
  virtual bool contains(Atom key) { return table_.contains(key); }
  virtual bool weakKeys() const { return false; }
  virtual bool weakValues() const { return false; }
  virtual size_t size() const;

  Atom keyAt(int32_t index) { return table_.keyAt(index); }
  Atom valueAt(int32_t index) { return table_.valueAt(index); }
  InlineHashtable& table() { return table_; }

 protected:
  HeapHashtable(QZgc::GC* gc, uint32_t capacity) { table_.initialize(gc, capacity); }
  template <class T>
  static T* make(QZgc::GC* gc, uint32_t capacity) {
    return new (gc->alloc(sizeof(T), kHolderFlags)) T(gc, capacity);
  }
  InlineHashtable table_;
};

// Keys (other than undefined, booleans and integers) are held as weak-reference atoms: an entry dies with
// its key object and goes at the next enumeration step or purge.
class WeakKeyHashtable : public HeapHashtable {
 public:
  static WeakKeyHashtable* create(QZgc::GC* gc, uint32_t capacity = 2) {
    return make<WeakKeyHashtable>(gc, capacity);
  }
  int32_t next(int32_t index) override;
  void add(Atom key, Atom value, Toplevel* toplevel = nullptr) override;
  Atom get(Atom key) override { return table_.get(weakKey(key)); }
  Atom remove(Atom key) override { return table_.remove(weakKey(key)); }
  bool contains(Atom key) override { return table_.contains(weakKey(key)); }
  bool weakKeys() const override { return true; }

 private:
  friend class HeapHashtable;
  using HeapHashtable::HeapHashtable;
  Atom weakKey(Atom key) const;
};

// Values (other than undefined, booleans and integers) are held as weak-reference atoms; a lookup that finds
// a dead one removes the key and answers undefined.
class WeakValueHashtable : public HeapHashtable {
 public:
  static WeakValueHashtable* create(QZgc::GC* gc, uint32_t capacity = 2) {
    return make<WeakValueHashtable>(gc, capacity);
  }
  void add(Atom key, Atom value, Toplevel* toplevel = nullptr) override;
  Atom get(Atom key) override;
  Atom remove(Atom key) override;
  bool weakValues() const override { return true; }

 private:
  friend class HeapHashtable;
  using HeapHashtable::HeapHashtable;
  Atom resolve(Atom key, Atom stored);
};

// Whether an atom word is a weak-reference atom (tag 7 over a GCWeakRef) and, if so, whether its target died.
bool isDeadWeakAtom(Atom a);
// Atoms kept as they are by the weak tables (no object behind them).
constexpr bool isWeakExempt(Atom a) {
  return a == kUndefinedAtom || isBoolean(a) || isInteger(a) || a < 8;
}

}  // namespace korvex
