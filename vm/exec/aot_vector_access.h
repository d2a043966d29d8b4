// The element rule of typed vectors as compiled code meets it: a read takes an index below the length
// (the signed forms treat a negative index as out of range); a write takes an index below the length, or
// the length itself when the vector is not fixed (the vector grows by one); anything else is RangeError
// 1125 with the index, as signed or unsigned text by the form, and the length. The vector objects
// (vm/lib/vector_object.h) supply the storage; this template is what the aotGet/aotSet*VectorElement
// entries instantiate for them.
//
// A vector type V with element type T provides:
//   uint32_t length() const;       // read through its guarded length word
//   bool isFixed() const;
//   T elementAt(uint32_t i) const;  // i < length()
//   void setElementAt(uint32_t i, T value);  // i < length()
//   void appendElement(T value);    // not fixed: length() grows by one (MemoryError 1000 at the limit)
#pragma once

#include <cstdint>
#include <type_traits>

#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_internal.h"
#include "vm/exec/aot_support.h"

namespace korvex::aot_detail {

// Index text as the form gives it: a signed form passes its int32 index, an unsigned form its uint32.
template <class Index>
[[noreturn]] void vectorIndexError(MethodFrame* frame, Index index, uint32_t length) {
  MethodEnv* env = envOf(frame);
  AvmCore* core = env->core();
  String* indexText = std::is_signed_v<Index> ? core->intToString(static_cast<int32_t>(index))
                                              : core->uintToString(static_cast<uint32_t>(index));
  env->toplevel()->throwRangeError(kOutOfRangeError, indexText, core->uintToString(length));
}

template <class T, class V, class Index>
T readVectorElement(MethodFrame* frame, Index index, const V* vector) {
  if (!vector) aotThrowNullReference(envOf(frame));
  uint32_t length = vector->length();
  if ((std::is_signed_v<Index> && index < 0) || static_cast<uint32_t>(index) >= length)
    vectorIndexError(frame, index, length);
  return vector->elementAt(static_cast<uint32_t>(index));
}

template <class T, class V>
void writeVectorElement(MethodFrame* frame, uint32_t index, V* vector, T value) {
  if (!vector) aotThrowNullReference(envOf(frame));
  uint32_t length = vector->length();
  if (index < length) return vector->setElementAt(index, value);
  if (index == length && !vector->isFixed()) return vector->appendElement(value);
  vectorIndexError(frame, index, length);
}

}  // namespace korvex::aot_detail
