// The VM's tagged value as script code sees it: constants, the integer and double encodings, the double
// box and the slot-release helpers. The tag layout and the counting atom barrier are the memory manager's
// (vm/gc/atom_bits.h); the conversions that need the core's strings are members of AvmCore.
#pragma once

#include <cstdint>
#include <cstring>

#include "vm/core/number_conversion.h"
#include "vm/gc/atom_bits.h"

namespace korvex {

using Atom = QZgc::Atom;
using QZgc::atomPointer;
using QZgc::atomTag;

inline constexpr Atom kEmptyAtom = 0;
inline constexpr Atom kNullObjectAtom = 1;
inline constexpr Atom kNullStringAtom = 2;
inline constexpr Atom kNullNamespaceAtom = 3;
inline constexpr Atom kUndefinedAtom = 4;
inline constexpr Atom kFalseAtom = 5;
inline constexpr Atom kTrueAtom = 13;
// The NaN a box of the core holds, and what ToNumber answers for undefined.
inline constexpr uint64_t kNaNBits = 0x7FFFFFFFE0000000ull;

constexpr bool isNull(Atom a) {
  return a < 4;
}
constexpr bool isNullOrUndefined(Atom a) {
  return a <= 4;
}
constexpr bool isObject(Atom a) {
  return atomTag(a) == QZgc::kAtomObject && a >= 4;
}
constexpr bool isString(Atom a) {
  return atomTag(a) == QZgc::kAtomString && a >= 4;
}
constexpr bool isNamespace(Atom a) {
  return atomTag(a) == QZgc::kAtomNamespace && a >= 4;
}
constexpr bool isInteger(Atom a) {
  return atomTag(a) == QZgc::kAtomInteger;
}
constexpr bool isDouble(Atom a) {
  return atomTag(a) == QZgc::kAtomDouble;
}
constexpr bool isBoolean(Atom a) {
  return atomTag(a) == QZgc::kAtomBoolean;
}
constexpr bool isNumber(Atom a) {
  return isInteger(a) || isDouble(a);
}

// Integer atoms: value * 8 + 6 for every value of the 53-bit range.
constexpr Atom integerAtom(int64_t v) {
  return (static_cast<uint64_t>(v) << 3) | QZgc::kAtomInteger;
}
constexpr int64_t atomInteger(Atom a) {
  return static_cast<int64_t>(a) >> 3;
}
constexpr Atom intToAtom(int32_t v) {
  return integerAtom(v);
}
constexpr Atom uintToAtom(uint32_t v) {
  return integerAtom(v);
}
constexpr Atom booleanAtom(bool b) {
  return b ? kTrueAtom : kFalseAtom;
}

// A double box: 8 collected bytes without pointers or count, immutable, one per boxing.
inline double atomDouble(Atom a) {
  double d;
  std::memcpy(&d, reinterpret_cast<const void*>(atomPointer(a)), sizeof d);
  return d;
}
inline Atom boxDouble(QZgc::GC* gc, double d) {
  void* box = gc->alloc(sizeof(double), 0);
  std::memcpy(box, &d, sizeof d);
  return reinterpret_cast<uintptr_t>(box) | QZgc::kAtomDouble;
}
// An integer atom when the double is an int32 value other than -0, else a new box.
inline Atom doubleToAtom(QZgc::GC* gc, double d) {
  int32_t i;
  if (doubleIsInt32Atom(d, &i)) return intToAtom(i);
  return boxDouble(gc, d);
}

// Whether a counted target may have its count changed now. A finalizer that runs inside the sweep can meet
// targets that died in the same collection and were finalized before it; only targets that marking kept
// alive are released then.
inline bool isReleasable(const void* target) {
  QZgc::GC* gc = QZgc::gcOf(target);
  return !gc->isSweeping() || (*QZgc::bitsOf(target) & QZgc::kFreeItem) == QZgc::kMarked;
}

// Drops the slot's counted reference and stores 0 (the empty atom).
inline void releaseAtomSlot(Atom* slot) {
  Atom a = *slot;
  if (QZgc::atomIsCounted(a) && isReleasable(reinterpret_cast<void*>(atomPointer(a)))) QZgc::atomDecrement(a);
  *slot = kEmptyAtom;
}

}  // namespace korvex
