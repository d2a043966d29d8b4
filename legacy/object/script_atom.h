// ScriptAtom: the first script engine's value, one 64-bit word. The low three bits are the tag: 0 a 29-bit
// integer (shifted left by 3), 1 a boxed double, 2 a constant (2 undefined, 10 null, 18 false, 50 true),
// 3 a movie-clip reference (a ScriptObjectHandle), 4 a string and 5 a name (both a StringRep16; names are
// interned in the player's name table), 6 an object, 7 an indirect cell whose plain value stands for it.
// Kinds are the tag, except that tag 2 takes the low five bits. Only the word helpers live here; the
// conversions to numbers, texts and objects are the core player's (player/core/legacy); the counted
// storing operations that the network, storage and security code use are atom_store.h.
#pragma once

#include <cstdint>

#include "legacy/object/ref_count.h"
#include "vm/gc/gc.h"
#include "vm/gc/gc_object.h"

namespace coreplayer {

using ScriptAtom = uintptr_t;

class ScriptObject;
class ScriptObjectHandle;
class StringRep16;

enum AtomKind : uint32_t {
  kKindInteger = 0,
  kKindNumber = 1,
  kKindUndefined = 2,
  kKindClip = 3,
  kKindString = 4,
  kKindName = 5,
  kKindObject = 6,
  kKindIndirect = 7,
  kKindNull = 10,
  kKindBoolean = 18,
};

inline constexpr ScriptAtom kUndefinedValue = 2;
inline constexpr ScriptAtom kNullValue = 10;
inline constexpr ScriptAtom kFalseValue = 18;
inline constexpr ScriptAtom kTrueValue = 50;

inline constexpr int32_t kMinIntAtom = -(1 << 28);
inline constexpr int32_t kMaxIntAtom = (1 << 28) - 1;

// An indirect cell: a variable slot that received a name keeps the name as its bound value; everything that
// reads the slot sees the plain value.
class IndirectCell : public QZgc::GCObject {
 public:
  IndirectCell(ScriptAtom bound, ScriptAtom plain) : bound_(bound), plain_(plain) {}
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  ScriptAtom bound() const { return bound_; }
  ScriptAtom plain() const { return plain_; }
  // A store into the bound slot: the binding stays, the value changes.
  void setPlain(ScriptAtom value);
  // Counted like objects (ref_count.h).
  RefCountWord& countWord() { return count_; }

 private:
  RefCountWord count_;
  ScriptAtom bound_;
  ScriptAtom plain_;
};

inline uint32_t atomTag(ScriptAtom a) {
  return static_cast<uint32_t>(a & 7);
}
inline void* atomPointer(ScriptAtom a) {
  return reinterpret_cast<void*>(a & ~ScriptAtom{7});
}
// The value itself, looking through an indirect cell.
inline ScriptAtom plainAtom(ScriptAtom a) {
  return atomTag(a) == kKindIndirect ? static_cast<IndirectCell*>(atomPointer(a))->plain() : a;
}
inline uint32_t atomKind(ScriptAtom a) {
  a = plainAtom(a);
  uint32_t tag = atomTag(a);
  return tag == 2 ? static_cast<uint32_t>(a & 31) : tag;
}

inline bool fitsIntAtom(int64_t v) {
  return v >= kMinIntAtom && v <= kMaxIntAtom;
}
// v must fit the 29-bit range.
inline ScriptAtom intAtom(int32_t v) {
  return static_cast<ScriptAtom>(static_cast<uint64_t>(static_cast<int64_t>(v)) << 3);
}
inline int32_t atomInt(ScriptAtom a) {
  return static_cast<int32_t>(static_cast<int64_t>(plainAtom(a)) >> 3);
}
inline ScriptAtom boolAtom(bool b) {
  return b ? kTrueValue : kFalseValue;
}
// True is every boolean word of 32 and above.
inline bool atomBool(ScriptAtom a) {
  return plainAtom(a) >= 32;
}

// An integer atom when d is an integer of the 29-bit range (so -0 becomes 0), else a new boxed double.
ScriptAtom numberAtom(QZgc::GC* gc, double d);
// The value of an integer or number atom (0 for other kinds).
double atomDouble(ScriptAtom a);

inline ScriptAtom objectAtom(ScriptObject* o) {
  return o ? reinterpret_cast<ScriptAtom>(o) | kKindObject : kUndefinedValue;
}
inline ScriptObject* atomObject(ScriptAtom a) {
  a = plainAtom(a);
  return atomTag(a) == kKindObject ? static_cast<ScriptObject*>(atomPointer(a)) : nullptr;
}
inline ScriptAtom clipAtom(ScriptObjectHandle* h) {
  return reinterpret_cast<ScriptAtom>(h) | kKindClip;
}
inline ScriptObjectHandle* atomHandle(ScriptAtom a) {
  a = plainAtom(a);
  return atomTag(a) == kKindClip ? static_cast<ScriptObjectHandle*>(atomPointer(a)) : nullptr;
}
inline ScriptAtom stringAtom(StringRep16* s) {
  return reinterpret_cast<ScriptAtom>(s) | kKindString;
}
inline ScriptAtom nameValue(StringRep16* s) {
  return reinterpret_cast<ScriptAtom>(s) | kKindName;
}
// The string of a string or name atom, else null.
inline StringRep16* atomString(ScriptAtom a) {
  a = plainAtom(a);
  uint32_t tag = atomTag(a);
  return tag == kKindString || tag == kKindName ? static_cast<StringRep16*>(atomPointer(a)) : nullptr;
}

// Stores `value` into `slot`, a field of an object of `gc`, when it differs from the present value (an
// indirect cell on either side is compared by its plain value); the marking barrier then runs for the
// object that holds the slot. Answers whether it stored.
bool assignIfChanged(QZgc::GC* gc, ScriptAtom* slot, ScriptAtom value);

// Marks what the atom points to (tags 1 and 3 to 7).
void traceAtom(QZgc::GC* gc, ScriptAtom a);

// Name equality: the same word, or (not case-sensitive) texts equal when ASCII letters fold. The fold is
// the one the player's name table uses for content below version 6.
bool sameName(ScriptAtom a, ScriptAtom b, bool caseSensitive);

}  // namespace coreplayer
