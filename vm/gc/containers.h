// Collected containers that the movie loader and the legacy interpreter build on: traced element arrays in
// four element layouts, the index hash table of legacy objects' properties, the flags record that a tagged
// pointer field points to when it needs flags, counted holders of byte buffers, and growable byte buffers.
// Tracers follow the collector's protocol: variable parts 250 elements per cursor step, fixed members only
// at cursor 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/gc/gc.h"

namespace QZgc {

// The legacy interpreter's value word: low three bits its tag, a collected pointer above them when bit 0 or
// bit 2 is set (the object, string and movie-clip kinds).
namespace legacy_value {
constexpr uintptr_t kUndefined = 2;
constexpr bool holdsPointer(uintptr_t v) {
  return (v & 5) != 0;
}
// Releases the value's reference (a counted target's count falls, and at its floor the target enters the
// zero-count table) and leaves undefined.
void reset(uintptr_t* value);
}  // namespace legacy_value

// A collected array of n 32-bit values after `header` bytes, without pointers (n = 0 counts as 1). Sizes of
// 2^32 bytes or more abort as too large.
void* allocU32Array(size_t header, GC* gc, uint64_t n);

// Element layouts of TracedElementArray:
//   A  24 bytes: word 1 a counted collected pointer
//   B  16 bytes: word 1 a collected pointer
//   C  16 bytes: word 0 a collected pointer unless it is 1; word 1 marked conservatively
//   D  24 bytes: word 0 a legacy value; word 2 a tagged collected pointer
enum class ElementLayout { kA, kB, kC, kD };

template <ElementLayout L>
class TracedElementArray final : public GCObject {
 public:
  static constexpr size_t kElementWords = (L == ElementLayout::kA || L == ElementLayout::kD) ? 3 : 2;
  static constexpr uint64_t kMaxLength = kElementWords == 3 ? 178956971 : uint64_t{1} << 28;
  using Finalizer = void (*)(TracedElementArray*);

  // Flags zero, pointers, exact, and finalize when an element finalizer is given. Length 0 still allocates
  // one element.
  static TracedElementArray* create(GC* gc, Finalizer finalizer, uint64_t length);

  uint32_t length() const { return length_; }
  // The elements run on past the declared first one into the space the allocation adds to the object, so the
  // address is taken from a pointer to the first, not from the declared array.
  uintptr_t* element(uint32_t i) {
    uintptr_t* first = elements_;
    return first + size_t(i) * kElementWords;
  }
  bool gcTrace(GC* gc, size_t cursor) override;
  ~TracedElementArray() noexcept(false) override;

 private:
  TracedElementArray(uint32_t length, Finalizer finalizer) : length_(length), finalizer_(finalizer) {}
  uint32_t length_;
  Finalizer finalizer_;
  uintptr_t elements_[kElementWords];
};

// The record a tagged pointer field points to when it needs flags: the field then holds
// record | 4 | its own low two bits, and the record holds the pointer and the flags byte.
class FlagsRecord final : public GCObject {
 public:
  // The record of the field, created (in gc) when it has none; the store runs the marking barrier.
  static FlagsRecord* ensure(GC* gc, uintptr_t* field);
  static FlagsRecord* of(uintptr_t field) {
    return (field & 4) ? reinterpret_cast<FlagsRecord*>(field & ~uintptr_t{7}) : nullptr;
  }
  // The pointer the field stands for, with or without a record.
  static void* target(uintptr_t field);
  static uint8_t allFlags(uintptr_t field) { return of(field) ? of(field)->flags_ : 0; }
  // Setting 0 on a field without a record creates none.
  static void setAllFlags(GC* gc, uintptr_t* field, uint8_t flags);
  static bool bit0(uintptr_t field) { return allFlags(field) & 1; }
  static bool bit1(uintptr_t field) { return allFlags(field) & 2; }
  static void setBit0(GC* gc, uintptr_t* field) { ensure(gc, field)->flags_ |= 1; }

  bool gcTrace(GC* gc, size_t) override {
    gc->markItem(target_);
    return false;
  }

 private:
  explicit FlagsRecord(void* target) : target_(target) {}
  void* target_;
  uint8_t flags_ = 0;
};

// A counted holder of a byte buffer (32 bytes of zeroed system memory). Owned data came from systemAlloc;
// it is freed, and its charge given back to the collector, with the last reference.
struct BufferHolder {
  const uint8_t* data;
  int32_t length;
  uint8_t ownsData;
  GC* gc;  // charged with owned data; taken over from the holder that a new one replaces
  int32_t refCount;

  // Puts a new holder of the data (not owned) into the slot and releases the previous one; a negative length
  // does nothing.
  static void assign(BufferHolder** slot, const uint8_t* data, int32_t length);
  // The same, the holder owning the data: its length is charged to the collector as external memory.
  static void assignOwned(BufferHolder** slot, const uint8_t* data, int32_t length);
  // Releases the slot's holder, if any, and clears the slot.
  static void freeData(BufferHolder** slot);
  static void retain(BufferHolder* h) { h->refCount++; }
  static void release(BufferHolder* h);
};
static_assert(sizeof(BufferHolder) == 32);

// A growable byte buffer in system memory. Growth doubles up to 64 KB and adds 64 KB above; computed in 64
// bits, a capacity beyond INT32_MAX aborts as too large.
struct ByteBuffer {
  uint8_t* data = nullptr;
  int32_t length = 0;
  int32_t capacity = 0;

  void init(uint64_t capacity);
  bool reserve(uint64_t additional);
  void release();
};

// The index hash table of a legacy object's properties: 32-bit slots holding -1 (empty), -2 (deleted) or
// the index of a 24-byte property record in the owner's property array, whose third word is the name (a
// tagged pointer: with bit 2 set the name is the second word of the object it points to). Keys are name
// objects whose fourth word is their hash.
class IndexHashTable final : public GCObject {
 public:
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;
  static constexpr uint32_t kDeleted = 0xFFFFFFFE;

  static IndexHashTable* create(GC* gc, uint32_t capacityHint);

  // The slot of the key: the one naming it, or the empty slot that ends its probe sequence.
  uint32_t find(const uintptr_t* records, const void* key, bool exact) const;
  // The owner's insertion: rehashes first when the table is four-fifths used, then stores the index.
  void insert(const uintptr_t* records, uint32_t propertyIndex, bool exact);
  // Marks the key's slot deleted; answers whether it was there.
  bool remove(const uintptr_t* records, const void* key);
  void rehash(const uintptr_t* records);

  uint32_t capacity() const { return capacity_; }
  uint32_t used() const { return used_; }
  uint32_t deleted() const { return deleted_; }
  uint32_t slot(uint32_t i) const { return slots_[i]; }

  bool gcTrace(GC* gc, size_t) override {
    gc->markItem(slots_);
    return false;
  }

 private:
  IndexHashTable() = default;
  void allocateSlots(uint32_t capacity);
  static const void* nameOf(const uintptr_t* records, uint32_t index);
  uint32_t capacity_ = 0;
  uint32_t* slots_ = nullptr;
  uint32_t used_ = 0;
  uint32_t deleted_ = 0;
};

}  // namespace QZgc
