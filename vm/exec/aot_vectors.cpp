// The typed vector element entries of compiled code: each is one instance of the element rule in
// aot_vector_access.h over the vector objects of vm/lib (Vector.<int>, Vector.<uint>, Vector.<Number>).
#include "vm/exec/aot_support.h"
#include "vm/exec/aot_vector_access.h"
#include "vm/lib/vector_object.h"

namespace korvex {

using aot_detail::readVectorElement;
using aot_detail::writeVectorElement;

int32_t aotGetIntVectorElement(MethodFrame* frame, uint32_t index, IntVectorObject* vector) {
  return readVectorElement<int32_t>(frame, index, vector);
}

int32_t aotGetIntVectorElementInt(MethodFrame* frame, int32_t index, IntVectorObject* vector) {
  return readVectorElement<int32_t>(frame, index, vector);
}

uint32_t aotGetUintVectorElement(MethodFrame* frame, uint32_t index, UIntVectorObject* vector) {
  return readVectorElement<uint32_t>(frame, index, vector);
}

uint32_t aotGetUintVectorElementInt(MethodFrame* frame, int32_t index, UIntVectorObject* vector) {
  return readVectorElement<uint32_t>(frame, index, vector);
}

double aotGetNumberVectorElement(MethodFrame* frame, uint32_t index, DoubleVectorObject* vector) {
  return readVectorElement<double>(frame, index, vector);
}

double aotGetNumberVectorElementInt(MethodFrame* frame, int32_t index, DoubleVectorObject* vector) {
  return readVectorElement<double>(frame, index, vector);
}

void aotSetIntVectorElement(MethodFrame* frame, uint32_t index, IntVectorObject* vector, int32_t value) {
  writeVectorElement(frame, index, vector, value);
}

void aotSetUintVectorElement(MethodFrame* frame, uint32_t index, UIntVectorObject* vector, uint32_t value) {
  writeVectorElement(frame, index, vector, value);
}

void aotSetNumberVectorElement(MethodFrame* frame, uint32_t index, DoubleVectorObject* vector, double value) {
  writeVectorElement(frame, index, vector, value);
}

}  // namespace korvex
