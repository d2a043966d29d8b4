// The VM's guarded growable lists. Every list keeps its length twice: plainly in its header, and as a check
// copy (length XOR the process-wide list cookie) in the first word of its storage block. Every operation that
// reads the length through the list or changes the list compares the two first; a mismatch means the memory
// was overwritten and the process ends at once. get and set do not check anything: callers keep the index
// below the length.
//
// All members are ListImpl<Helper>, one template whose Helper decides the storage and the store rules:
//   DataListHelper<T>       plain storage: a block of the fixed-size allocator, charged to the owning
//                           collector as external memory, never scanned (DataList of int32/uint32/double,
//                           UnmanagedPointerList)
//   GCListHelper<T> etc.    collected storage: an exactly traced block of the collector whose tracer marks
//                           the elements, 250 per step; every element store runs the member's barrier
//                           (GCList, RCList, WeakRefList, AtomList)
// The contract a Helper fulfils is written above ListImpl.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

#include "vm/core/list_storage.h"
#include "vm/core/random_pool.h"
#include "vm/gc/atom_bits.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc.h"
#include "vm/gc/rc_object.h"
#include "vm/gc/weak_ref.h"

namespace korvex {

// End the process at once when a list's length no longer matches its check copy (plain and collected
// storage). Nothing is reported and nothing is unwound: the memory around the list cannot be trusted.
[[noreturn]] void fatalListCorruption();
[[noreturn]] void fatalGCListCorruption();

namespace list_limits {
constexpr uint32_t kMinCapacity = 4;
// The longest list; a length of 2^27 aborts as too large.
constexpr uint32_t kMaxLength = (1u << 27) - 1;
// The largest capacity whose block the allocators accept: collected blocks need 8 * (c - 1) below 2^32,
// plain 8-byte blocks below 2^32 - 16, plain 4-byte blocks 4 * (c - 1) below 2^32 - 8.
constexpr uint32_t kMaxCollectedCapacity = 1u << 29;
constexpr uint32_t kMaxPlain8Capacity = (1u << 29) - 2;
constexpr uint32_t kMaxPlain4Capacity = (1u << 30) - 2;
}  // namespace list_limits

// The check copy of a length.
inline uint32_t listCheck(uint32_t length) {
  return length ^ listCookie();
}

// Growth: room for `needed` elements is given as needed + needed / 4 (a quarter, not a doubling, keeps memory
// low). Answers 0 when that exceeds `maxCapacity`; `needed` is 64-bit so that length + count cannot wrap.
constexpr uint32_t listGrowthCapacity(uint64_t needed, uint32_t maxCapacity) {
  uint64_t c = needed + needed / 4;
  return c > maxCapacity ? 0 : uint32_t(c);
}

// Whether a list may be this long.
constexpr bool listLengthFits(uint64_t n) {
  return n <= list_limits::kMaxLength;
}

// Copies a growing list's elements into its new storage, which nothing has read yet. A copy larger than a
// core's own cache goes with streaming stores: the new storage's lines are not read in before they are
// overwritten whole, and the elements do not push other data out of the cache on their way.
void copyIntoNewStorage(void* to, const void* from, size_t bytes);

// Storage block of a plain-storage list (a FixedMalloc block).
struct ListData {
  uint32_t check;  // length XOR cookie; the elements follow at offset sizeof(element)
};

// Header of a plain-storage list, embedded by value in its owner: the storage block, the collector whose
// external-memory budget is charged with the block (null for a list without an owner), the length. The
// capacity that the block's size gives is noted when the block is installed (in what would be padding):
// a large block's size is the page heap's to tell, under its lock, too slow to ask at every append.
struct ListHeader {
  ListData* data;
  QZgc::GC* gc;
  uint32_t length;
  uint32_t capacity;
};
static_assert(sizeof(ListHeader) == 24);

// What ListImpl asks of a Helper (all static):
//   Value, Slot, Header, Data     the element as the interface sees it and as stored; the header (with `data`
//                                 and `length`); the storage block
//   kMaxCapacity                  the largest capacity allocate accepts
//   init(h, gc), fini(h)          bind the header to its collector / unbind it at destroy
//   collector(h) -> GC*           the collector of a live list (plain: the header's; collected: the block's)
//   allocate(h, gc, c, copied)    storage for at least c elements from gc, zeroed, its check word the cookie;
//     -> Data*                    its first `copied` slots may hold anything until the caller copies the
//                                 old elements into them, before anything else runs
//   capacity(h)                   the installed storage's capacity
//   capacityOf(d), checkWord(d), slots(d)
//   install(h, d)                 the data-pointer store rule (collected storage: the owner's barrier)
//   letGo(h, d)                   old storage after growth, clear, setCapacity or destroy
//   load(slot), store(h, slot, v) the element read and the member's store rule
//   storeNew(h, slot, v)          the store rule for a slot past the old length or in an opened gap (holds
//                                 nothing to release)
//   adopted(h, values, n)         (only lists that adopt) the store rule's remainder for n values copied
//                                 into opened slots whose counts the caller handed over
//   release(h, slots, n)          clear elements: drop counts, leave the member's cleared value
//   moveSlots(h, dst, src, n)     range move; collected storage must zero the range the move vacated
//   reverseSlots(h, slots, n)
//   corrupted()                   the member's fatal stop
//   notifyResize(h), notifyDestroyed(h), trace(h, gc)
template <class Helper>
class ListImpl {
 public:
  using Value = typename Helper::Value;
  using Slot = typename Helper::Slot;
  using Header = typename Helper::Header;
  using Data = typename Helper::Data;

  ListImpl(const ListImpl&) = delete;
  ListImpl& operator=(const ListImpl&) = delete;

  // Storage for max(capacity, 4) elements. With `initial`, its first `capacity` values become the elements.
  ListImpl(QZgc::GC* gc, uint32_t capacity, const Value* initial) {
    const uint32_t c = std::max(capacity, list_limits::kMinCapacity);
    if (c > Helper::kMaxCapacity) QZgc::abortTooLargeAllocation();
    if (initial && !listLengthFits(capacity)) QZgc::abortTooLargeAllocation();
    h_.length = 0;
    Helper::init(h_, gc);
    Helper::install(h_, Helper::allocate(h_, gc, c));
    if (initial) {
      for (uint32_t i = 0; i < capacity; i++) Helper::storeNew(h_, slots() + i, initial[i]);
      setCheckedLength(capacity);
    }
  }

  ~ListImpl() { destroy(); }

  // Releases the elements and the storage; the header is left with no storage and length 0.
  void destroy() {
    if (!h_.data) return;
    Helper::notifyDestroyed(h_);
    verify();
    Helper::release(h_, slots(), h_.length);
    Helper::letGo(h_, h_.data);
    h_.data = nullptr;
    h_.length = 0;
    Helper::fini(h_);
  }

  bool isDestroyed() const { return h_.data == nullptr; }

  uint32_t length() const {
    verify();
    return h_.length;
  }

  // The number of elements the current storage holds (size-class slack included).
  uint32_t capacity() const { return Helper::capacity(h_); }

  Value get(uint32_t index) const { return Helper::load(slots()[index]); }
  void set(uint32_t index, Value v) { Helper::store(h_, slots() + index, v); }

  // Stores the length and its check copy. The elements are left as they are and the capacity is not
  // compared: callers fill the range below n and keep n within the capacity.
  void setLength(uint32_t n) {
    if (!listLengthFits(n)) QZgc::abortTooLargeAllocation();
    setCheckedLength(n);
  }

  // Stores the length word alone; the next verifying operation compares it with the old check copy.
  void setLengthRaw(uint32_t n) { h_.length = n; }

  // Grows or shrinks to n elements; the range between the old and the new length is cleared.
  void resize(uint32_t n) {
    verify();
    const uint32_t len = h_.length;
    if (n == len) return;
    if (!listLengthFits(n)) QZgc::abortTooLargeAllocation();
    ensureCapacity(n);
    if (n > len) {
      Helper::release(h_, slots() + len, n - len);
    } else {
      Helper::release(h_, slots() + n, len - n);
    }
    setCheckedLength(n);
  }

  // Replaces the storage by one for exactly max(n, 4) elements (more with size-class slack) unless it
  // already has that capacity. Callers use it to enlarge; elements that would not fit are released.
  void setCapacity(uint32_t n) {
    const uint32_t c = std::max(n, list_limits::kMinCapacity);
    if (capacity() == c) return;
    verify();
    if (c > Helper::kMaxCapacity) QZgc::abortTooLargeAllocation();
    Data* fresh = Helper::allocate(h_, Helper::collector(h_), c);
    const uint32_t len = h_.length;
    const uint32_t keep = std::min(c, len);
    Helper::release(h_, slots() + keep, len - keep);
    std::memcpy(Helper::slots(fresh), slots(), size_t(keep) * sizeof(Slot));
    replaceStorage(fresh, keep);
  }

  void add(Value v) {
    verify();
    const uint64_t n = uint64_t(h_.length) + 1;
    if (!listLengthFits(n)) QZgc::abortTooLargeAllocation();
    ensureCapacity(n);
    Helper::storeNew(h_, slots() + h_.length, v);
    setCheckedLength(uint32_t(n));
  }

  // Appends the other list's elements in order (the other list may be this one).
  void addAll(const ListImpl& other) {
    verify();
    other.verify();
    const uint32_t len = h_.length;
    const uint32_t count = other.h_.length;
    const uint64_t n = uint64_t(len) + count;
    if (!listLengthFits(n)) QZgc::abortTooLargeAllocation();
    ensureCapacity(n);
    // Indexed afresh on every turn: when other is this list, growth has just replaced its storage.
    for (uint32_t i = 0; i < count; i++)
      Helper::storeNew(h_, slots() + len + i, Helper::load(other.slots()[i]));
    setCheckedLength(uint32_t(n));
  }

  // Inserts `count` copies of v at index; at or beyond the length they are appended.
  void insert(uint32_t index, Value v, uint32_t count = 1) {
    index = openGap(index, count);
    for (uint32_t k = 0; k < count; k++) Helper::storeNew(h_, slots() + index + k, v);
    setCheckedLength(h_.length + count);
  }

  // Inserts `count` values from an array at index; a null array leaves the gap zero.
  void insertArray(uint32_t index, const Value* values, uint32_t count) {
    index = openGap(index, count);
    if (values) {
      for (uint32_t k = 0; k < count; k++) Helper::storeNew(h_, slots() + index + k, values[k]);
    } else {
      std::memset(static_cast<void*>(slots() + index), 0, size_t(count) * sizeof(Slot));
    }
    setCheckedLength(h_.length + count);
  }

  // As insertArray, for values whose references the caller hands over: each already counts the slot it
  // goes to, so none is counted again (the caller releases nothing). One marking barrier covers the range.
  void insertArrayAdopting(uint32_t index, const Value* values, uint32_t count) {
    static_assert(std::is_same_v<Value, Slot>, "adopted values are copied into slots");
    index = openGap(index, count);
    std::memcpy(static_cast<void*>(slots() + index), values, size_t(count) * sizeof(Slot));
    Helper::adopted(h_, values, count);
    setCheckedLength(h_.length + count);
  }

  // Replaces the deleteCount elements at index by insertCount new ones, taken from values or, without
  // values, zero. Callers keep index + deleteCount within the length.
  void splice(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const Value* values) {
    static_assert(std::is_same_v<Value, Slot>, "splice copies values into slots");
    verify();
    const uint32_t len = h_.length;
    assert(index <= len && deleteCount <= len - index);
    const uint64_t n = uint64_t(len) + insertCount - deleteCount;
    if (!listLengthFits(n)) QZgc::abortTooLargeAllocation();
    const uint32_t tail = len - index - deleteCount;
    if (deleteCount > insertCount) {
      Helper::release(h_, slots() + index + insertCount, deleteCount - insertCount);
      Helper::moveSlots(h_, slots() + index + insertCount, slots() + index + deleteCount, tail);
    } else if (deleteCount < insertCount) {
      ensureCapacity(n);
      Helper::moveSlots(h_, slots() + index + insertCount, slots() + index + deleteCount, tail);
    }
    for (uint32_t k = 0; k < insertCount; k++)
      Helper::store(h_, slots() + index + k, values ? values[k] : Value{});
    setCheckedLength(uint32_t(n));
  }

  // As splice, the new elements being the other list's from offset on.
  void spliceFrom(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const ListImpl& other,
                  uint32_t offset) {
    other.verify();
    assert(offset <= other.h_.length && insertCount <= other.h_.length - offset);
    if (&other == this) {
      // The source range would move under the splice, or go with the old storage when it grows.
      std::vector<Value> copy(slots() + offset, slots() + offset + insertCount);
      splice(index, insertCount, deleteCount, copy.data());
      return;
    }
    splice(index, insertCount, deleteCount, other.slots() + offset);
  }

  void reverse() {
    verify();
    Helper::reverseSlots(h_, slots(), h_.length);
  }

  // Clears the elements; storage larger than the minimum is replaced by minimum storage.
  void clear() {
    verify();
    if (h_.length != 0) {
      Helper::release(h_, slots(), h_.length);
      setCheckedLength(0);
    }
    if (capacity() > list_limits::kMinCapacity)
      replaceStorage(Helper::allocate(h_, Helper::collector(h_), list_limits::kMinCapacity), 0);
  }

  // Position of the first (last) element equal to v, or -1.
  int32_t indexOf(Value v) const {
    verify();
    for (uint32_t i = 0; i < h_.length; i++) {
      if (Helper::load(slots()[i]) == v) return int32_t(i);
    }
    return -1;
  }
  int32_t lastIndexOf(Value v) const {
    verify();
    for (uint32_t i = h_.length; i-- > 0;) {
      if (Helper::load(slots()[i]) == v) return int32_t(i);
    }
    return -1;
  }

  // Takes the element at index out and closes the gap. Callers keep index below the length.
  Value removeAt(uint32_t index) {
    verify();
    const uint32_t len = h_.length;
    assert(index < len);
    Value v = Helper::load(slots()[index]);
    Helper::release(h_, slots() + index, 1);
    Helper::moveSlots(h_, slots() + index, slots() + index + 1, len - index - 1);
    setCheckedLength(len - 1);
    return v;
  }

  // The list must not be empty.
  Value removeLast() {
    assert(h_.length != 0);
    return removeAt(h_.length - 1);
  }

  // Called from the owner's tracer.
  void gcTrace(QZgc::GC* gc) { Helper::trace(h_, gc); }

 protected:
  // For members' own operations (the weak list's removeCollected) and for tests that corrupt a header.
  Header& header() { return h_; }
  const Header& header() const { return h_; }
  Slot* slots() const { return Helper::slots(h_.data); }

  void verify() const {
    if (listCheck(h_.length) != Helper::checkWord(h_.data)) Helper::corrupted();
  }

  void setCheckedLength(uint32_t n) {
    h_.length = n;
    Helper::checkWord(h_.data) = listCheck(n);
  }

 private:
  void ensureCapacity(uint64_t n) {
    if (n > capacity()) grow(n);
  }

  // Moves the elements into storage for n + n/4. The words move as they are: no barrier and no count change
  // per element, the references go with them. Out of line, so that the appends that fit stay short enough
  // to inline.
  [[gnu::noinline]] void grow(uint64_t n) {
    const uint32_t c = listGrowthCapacity(n, Helper::kMaxCapacity);
    if (c == 0) QZgc::abortTooLargeAllocation();
    // The copy fills the new storage's first slots: they need not be cleared first.
    Data* fresh = Helper::allocate(h_, Helper::collector(h_), c, h_.length);
    verify();
    copyIntoNewStorage(Helper::slots(fresh), slots(), size_t(h_.length) * sizeof(Slot));
    replaceStorage(fresh, h_.length);
  }

  void replaceStorage(Data* fresh, uint32_t length) {
    Helper::letGo(h_, h_.data);
    Helper::install(h_, fresh);
    setCheckedLength(length);
    Helper::notifyResize(h_);
  }

  // Verifies and makes room for count elements at index (moved up to the length when beyond it); answers
  // where the new elements go. The caller stores them and then sets the length.
  uint32_t openGap(uint32_t index, uint32_t count) {
    verify();
    const uint32_t len = h_.length;
    const uint64_t n = uint64_t(len) + count;
    if (!listLengthFits(n)) QZgc::abortTooLargeAllocation();
    ensureCapacity(n);
    if (index >= len) return len;
    Helper::moveSlots(h_, slots() + index + count, slots() + index, len - index);
    return index;
  }

  Header h_;
};

// Plain storage for 4- and 8-byte elements: [check word][elements], the elements starting at offset
// sizeof(element). Capacity is the block size / element size - 1.
template <class T>
struct DataListHelper {
  static_assert(sizeof(T) == 4 || sizeof(T) == 8, "plain lists hold 4- or 8-byte elements");
  static_assert(std::is_trivially_copyable_v<T>, "plain lists move their elements as bytes");

  using Value = T;
  using Slot = T;
  using Header = ListHeader;
  using Data = ListData;

  static constexpr uint32_t kMaxCapacity =
      sizeof(T) == 8 ? list_limits::kMaxPlain8Capacity : list_limits::kMaxPlain4Capacity;

  static void init(Header& h, QZgc::GC* gc) { h.gc = gc; }
  static void fini(Header& h) {
    h.gc = nullptr;
    h.capacity = 0;
  }

  static QZgc::GC* collector(const Header& h) { return h.gc; }
  static Data* allocate(Header&, QZgc::GC* gc, uint32_t capacity, uint32_t copied = 0) {
    auto* d = static_cast<Data*>(
        listStorageAlloc(sizeof(T) * (size_t(capacity) + 1), sizeof(T) * (size_t(copied) + 1)));
    d->check = listCookie();
    listChargeExternal(gc, listStorageSize(d));
    return d;
  }
  static uint32_t capacityOf(const Data* d) { return uint32_t(listStorageSize(d) / sizeof(T) - 1); }
  static uint32_t capacity(const Header& h) { return h.capacity; }
  static uint32_t& checkWord(Data* d) { return d->check; }
  static T* slots(Data* d) { return reinterpret_cast<T*>(reinterpret_cast<char*>(d) + sizeof(T)); }

  static void install(Header& h, Data* d) {
    h.data = d;
    h.capacity = capacityOf(d);
  }
  static void letGo(Header& h, Data* d) {
    listReleaseExternal(h.gc, listStorageSize(d));
    listStorageFree(d);
  }

  static T load(const T& slot) { return slot; }
  static void store(Header&, T* slot, T v) { *slot = v; }
  static void storeNew(Header&, T* slot, T v) { *slot = v; }
  static void release(Header&, T* from, uint32_t n) {
    std::memset(static_cast<void*>(from), 0, size_t(n) * sizeof(T));
  }
  static void moveSlots(Header&, T* dst, const T* src, uint32_t n) {
    std::memmove(static_cast<void*>(dst), src, size_t(n) * sizeof(T));
  }
  static void reverseSlots(Header&, T* from, uint32_t n) { std::reverse(from, from + n); }

  [[noreturn]] static void corrupted() { fatalListCorruption(); }
  static void notifyResize(Header& h) { listNotifyResize(h.gc, &h); }
  static void notifyDestroyed(Header& h) { listNotifyDestroyed(h.gc, &h); }
  static void trace(Header&, QZgc::GC*) {}  // the collector never scans plain storage
};

// A list of signed or unsigned 32-bit integers or doubles in plain storage (constant tables, vectors).
template <class T>
class DataList : private ListImpl<DataListHelper<T>> {
  static_assert(std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t> || std::is_same_v<T, double>,
                "DataList holds int32, uint32 or double");
  using Impl = ListImpl<DataListHelper<T>>;

 public:
  explicit DataList(QZgc::GC* gc, uint32_t capacity = 0, const T* initial = nullptr)
      : Impl(gc, capacity, initial) {}

  using Impl::add;
  using Impl::capacity;
  using Impl::destroy;
  using Impl::gcTrace;
  using Impl::get;
  using Impl::insert;
  using Impl::isDestroyed;
  using Impl::length;
  using Impl::removeAt;
  using Impl::removeLast;
  using Impl::resize;
  using Impl::reverse;
  using Impl::set;
  using Impl::setCapacity;
  using Impl::setLength;
  using Impl::setLengthRaw;
  using Impl::splice;

  void spliceFrom(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const DataList& other,
                  uint32_t offset) {
    Impl::spliceFrom(index, insertCount, deleteCount, other, offset);
  }

  // The elements in place, the length checked once: for loops over a whole run. The view holds until the
  // list next changes.
  std::span<const T> elements() const {
    Impl::verify();
    return {Impl::slots(), Impl::header().length};
  }

 protected:
  using Impl::header;
};

// A list of raw pointers in plain storage that the collector never scans (metadata positions, child and style
// lists of the renderers, cached controls).
template <class T>
class UnmanagedPointerList : private ListImpl<DataListHelper<T*>> {
  using Impl = ListImpl<DataListHelper<T*>>;

 public:
  explicit UnmanagedPointerList(QZgc::GC* gc, uint32_t capacity = 0, T* const* initial = nullptr)
      : Impl(gc, capacity, initial) {}

  using Impl::add;
  using Impl::capacity;
  using Impl::clear;
  using Impl::destroy;
  using Impl::gcTrace;
  using Impl::get;
  using Impl::indexOf;
  using Impl::insert;
  using Impl::isDestroyed;
  using Impl::length;
  using Impl::removeAt;
  using Impl::removeLast;
  using Impl::set;
  using Impl::setLength;

 protected:
  using Impl::header;
};

// ---- collected storage
// -------------------------------------------------------------------------------------

// Storage block of a collected-storage list: a collected, exactly traced object {virtual table, check word,
// elements from its third word}. Its capacity is its item size / 8 - 2. Once let go (growth, clear,
// destroy) its check word is the cookie, so a trace still pending on it sees no elements.
struct TracedListData : QZgc::GCObject {
  uint32_t check;
  uint32_t unused;
  uintptr_t* elements() { return reinterpret_cast<uintptr_t*>(reinterpret_cast<char*>(this) + 16); }
  // The element count the tracer uses: the check word's length, never beyond the block.
  uint32_t tracedCount() const;
};
static_assert(sizeof(TracedListData) == 16);

// Storage of the pointer kinds (collected, counted and weak-reference pointers): each element is marked.
struct TracedPointerListData final : TracedListData {
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
};
// Storage of atom lists: the pointer of each object, string, namespace and double atom is marked.
struct TracedAtomListData final : TracedListData {
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
};

// Header of a collected-storage list: the storage block and the length.
struct TracedListHeader {
  TracedListData* data;
  uint32_t length;
};

// The data-pointer store rule: with the collector's barrier when the header lies in a collected object
// (the container found through the page map), plainly otherwise.
void installTracedListData(TracedListHeader& h, TracedListData* data);

// What every collected-storage member shares; Slot is the stored word's type, Block the storage's type.
template <class SlotT, class Block>
struct TracedListHelperBase {
  using Slot = SlotT;
  using Header = TracedListHeader;
  using Data = TracedListData;
  static_assert(sizeof(Slot) == 8, "collected storage holds 8-byte words");

  static constexpr uint32_t kMaxCapacity = list_limits::kMaxCollectedCapacity;

  static void init(Header& h, QZgc::GC*) { h.data = nullptr; }
  static void fini(Header&) {}
  static QZgc::GC* collector(const Header& h) { return QZgc::gcOf(h.data); }
  // 16 + 8c bytes (24 plus 8 per further element); size-class slack counts as capacity.
  static Data* allocate(Header&, QZgc::GC* gc, uint32_t capacity, uint32_t copied = 0) {
    void* memory = gc->allocExtraFilled(24, size_t{8} * (capacity - 1),
                                        QZgc::kZero | QZgc::kContainsPointers | QZgc::kExactlyTraced,
                                        16 + size_t{8} * copied);
    auto* d = new (memory) Block;
    d->check = listCookie();
    return d;
  }
  static uint32_t capacityOf(const Data* d) { return QZgc::blockHeaderOf(d)->size / 8 - 2; }
  static uint32_t capacity(const Header& h) { return capacityOf(h.data); }
  static uint32_t& checkWord(Data* d) { return d->check; }
  static Slot* slots(Data* d) { return reinterpret_cast<Slot*>(d->elements()); }
  static void install(Header& h, Data* d) { installTracedListData(h, d); }
  static void letGo(Header&, Data* d) { d->check = listCookie(); }

  // One barrier for the whole range; the vacated words are zeroed.
  static void moveSlots(Header& h, Slot* dst, const Slot* src, uint32_t n) {
    collector(h)->moveWithBarrier(h.data, offsetIn(h, dst), offsetIn(h, src), n, true);
  }
  static void reverseSlots(Header& h, Slot* from, uint32_t n) {
    collector(h)->reverseWithBarrier(h.data, offsetIn(h, from), n);
  }

  [[noreturn]] static void corrupted() { fatalGCListCorruption(); }
  static void notifyResize(Header& h) { listNotifyResize(collector(h), &h); }
  static void notifyDestroyed(Header& h) { listNotifyDestroyed(collector(h), &h); }
  static void trace(Header& h, QZgc::GC* gc) { gc->markItem(h.data); }

 private:
  static size_t offsetIn(const Header& h, const Slot* slot) {
    return size_t(reinterpret_cast<const char*>(slot) - reinterpret_cast<const char*>(h.data));
  }
};

// Collected pointers: GC::writeBarrier with the storage block as container.
template <class T>
struct GCListHelper : TracedListHelperBase<T*, TracedPointerListData> {
  using Base = TracedListHelperBase<T*, TracedPointerListData>;
  using Value = T*;
  static T* load(T* const& slot) { return slot; }
  static void store(TracedListHeader& h, T** slot, T* v) {
    Base::collector(h)->writeBarrier(h.data, slot, v);
  }
  static void storeNew(TracedListHeader& h, T** slot, T* v) { store(h, slot, v); }
  static void release(TracedListHeader&, T** from, uint32_t n) {
    std::memset(static_cast<void*>(from), 0, size_t(n) * sizeof(T*));
  }
};

// Counted pointers: the marking barrier on the storage block, then the new element's count is taken;
// removing and clearing release the counts.
template <class T>
struct RCListHelper : TracedListHelperBase<T*, TracedPointerListData> {
  using Base = TracedListHelperBase<T*, TracedPointerListData>;
  using Value = T*;
  static T* load(T* const& slot) { return slot; }
  static void store(TracedListHeader& h, T** slot, T* v) {
    *slot = v;
    QZgc::incrementRC(reinterpret_cast<uintptr_t>(v));
    QZgc::GC* gc = Base::collector(h);
    if (gc->isMarking()) gc->requeueIfMarked(h.data);
  }
  static void storeNew(TracedListHeader& h, T** slot, T* v) { store(h, slot, v); }
  static void release(TracedListHeader&, T** from, uint32_t n) { QZgc::releaseRCSlots(from, n); }
};

// Weak references: the slots hold the elements' GCWeakRef objects; the interface takes and answers the
// elements themselves (null once collected).
template <class T>
struct WeakRefListHelper : TracedListHelperBase<QZgc::GCWeakRef*, TracedPointerListData> {
  using Base = TracedListHelperBase<QZgc::GCWeakRef*, TracedPointerListData>;
  using Value = T*;
  static T* load(QZgc::GCWeakRef* const& slot) { return slot ? static_cast<T*>(slot->get()) : nullptr; }
  static void store(TracedListHeader& h, QZgc::GCWeakRef** slot, T* v) {
    QZgc::GC* gc = Base::collector(h);
    gc->writeBarrier(h.data, slot, v ? gc->getWeakRef(v) : nullptr);
  }
  static void storeNew(TracedListHeader& h, QZgc::GCWeakRef** slot, T* v) { store(h, slot, v); }
  static void release(TracedListHeader&, QZgc::GCWeakRef** from, uint32_t n) {
    std::memset(static_cast<void*>(from), 0, size_t(n) * sizeof(QZgc::GCWeakRef*));
  }
};

// Atoms: the atom barrier keeps the counts of object, string and namespace atoms; released slots hold the
// null-object atom.
struct AtomListHelper : TracedListHelperBase<QZgc::Atom, TracedAtomListData> {
  using Base = TracedListHelperBase<QZgc::Atom, TracedAtomListData>;
  using Value = QZgc::Atom;
  static QZgc::Atom load(const QZgc::Atom& slot) { return slot; }
  static void store(TracedListHeader& h, QZgc::Atom* slot, QZgc::Atom v) {
    QZgc::atomWriteBarrier(collector(h), h.data, slot, v);
  }
  static void storeNew(TracedListHeader& h, QZgc::Atom* slot, QZgc::Atom v) {
    QZgc::atomWriteBarrierEmptySlot(collector(h), h.data, slot, v);
  }
  // Values already stored whose counts were handed over: only the marking barrier is left to apply, once
  // for all of them.
  static void adopted(TracedListHeader& h, const QZgc::Atom* values, uint32_t n) {
    QZgc::GC* gc = collector(h);
    if (!gc->isMarking()) return;
    for (uint32_t i = 0; i < n; i++)
      if (QZgc::atomMayHoldPointer(values[i]) && QZgc::atomPointer(values[i])) {
        gc->requeueIfMarked(h.data);
        return;
      }
  }
  static void release(TracedListHeader&, QZgc::Atom* from, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) QZgc::atomRelease(from + i);
  }
};

// A list of collected pointers (traits' interfaces, pool tables).
template <class T>
class GCList : private ListImpl<GCListHelper<T>> {
  using Impl = ListImpl<GCListHelper<T>>;

 public:
  explicit GCList(QZgc::GC* gc, uint32_t capacity = 0, T* const* initial = nullptr)
      : Impl(gc, capacity, initial) {}

  using Impl::add;
  using Impl::capacity;
  using Impl::clear;
  using Impl::destroy;
  using Impl::gcTrace;
  using Impl::get;
  using Impl::indexOf;
  using Impl::insert;
  using Impl::lastIndexOf;
  using Impl::length;
  using Impl::removeAt;
  using Impl::removeLast;
  using Impl::set;
  using Impl::setLength;

 protected:
  using Impl::header;
};

// A list of counted pointers to RCObjects: each element holds one reference.
template <class T>
class RCList : private ListImpl<RCListHelper<T>> {
  using Impl = ListImpl<RCListHelper<T>>;

 public:
  explicit RCList(QZgc::GC* gc, uint32_t capacity = 0, T* const* initial = nullptr)
      : Impl(gc, capacity, initial) {}

  using Impl::add;
  using Impl::capacity;
  using Impl::clear;
  using Impl::destroy;
  using Impl::gcTrace;
  using Impl::get;
  using Impl::indexOf;
  using Impl::insert;
  using Impl::isDestroyed;
  using Impl::length;
  using Impl::removeAt;
  using Impl::removeLast;
  using Impl::set;
  using Impl::setLength;

 protected:
  using Impl::header;
};

// A list of weak references (listeners, caches): the elements do not keep their objects alive.
template <class T>
class WeakRefList : private ListImpl<WeakRefListHelper<T>> {
  using Impl = ListImpl<WeakRefListHelper<T>>;
  using Helper = WeakRefListHelper<T>;

 public:
  explicit WeakRefList(QZgc::GC* gc, uint32_t capacity = 0, T* const* initial = nullptr)
      : Impl(gc, capacity, initial) {}

  using Impl::add;
  using Impl::capacity;
  using Impl::clear;
  using Impl::destroy;
  using Impl::gcTrace;
  using Impl::get;
  using Impl::indexOf;
  using Impl::isDestroyed;
  using Impl::length;
  using Impl::removeAt;
  using Impl::removeLast;

  void addAll(const WeakRefList& other) { Impl::addAll(other); }

  // Drops null elements and those whose objects were collected, keeping the order of the others; answers
  // how many were dropped.
  uint32_t removeCollected() {
    this->verify();
    TracedListHeader& h = header();
    const uint32_t len = h.length;
    QZgc::GCWeakRef** s = this->slots();
    uint32_t w = 0;
    for (uint32_t i = 0; i < len; i++) {
      T* target = Helper::load(s[i]);
      if (!target) continue;
      if (w != i) Helper::store(h, s + w, target);
      w++;
    }
    if (w < len) {
      Helper::release(h, s + w, len - w);
      this->setCheckedLength(w);
    }
    return len - w;
  }

 protected:
  using Impl::header;
};

// A list of script atoms (vector and array storage).
class AtomList : private ListImpl<AtomListHelper> {
  using Impl = ListImpl<AtomListHelper>;

 public:
  explicit AtomList(QZgc::GC* gc, uint32_t capacity = 0, const QZgc::Atom* initial = nullptr)
      : Impl(gc, capacity, initial) {}

  using Impl::add;
  using Impl::capacity;
  using Impl::clear;
  using Impl::destroy;
  using Impl::gcTrace;
  using Impl::get;
  using Impl::insert;
  using Impl::insertArray;
  using Impl::insertArrayAdopting;
  using Impl::length;
  using Impl::removeAt;
  using Impl::removeLast;
  using Impl::resize;
  using Impl::reverse;
  using Impl::set;
  using Impl::setCapacity;
  using Impl::setLength;
  using Impl::setLengthRaw;
  using Impl::splice;

  void addAll(const AtomList& other) { Impl::addAll(other); }
  void spliceFrom(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const AtomList& other,
                  uint32_t offset) {
    Impl::spliceFrom(index, insertCount, deleteCount, other, offset);
  }

 protected:
  using Impl::header;
};

}  // namespace korvex
