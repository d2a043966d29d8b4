// The typed vector element entries of compiled code. The vector objects (Vector.<int>, Vector.<uint>,
// Vector.<Number>) belong to the core library and do not exist yet: until they do, each entry raises the
// "not implemented" error; each then becomes one call of the element rule in aot_vector_access.h.
#include "vm/core/native_tables.h"
#include "vm/exec/aot_support.h"

namespace korvex {

int32_t aotGetIntVectorElement(MethodFrame*, uint32_t, IntVectorObject*) {
  raiseNotImplemented("Vector.<int> element read");
}

int32_t aotGetIntVectorElementInt(MethodFrame*, int32_t, IntVectorObject*) {
  raiseNotImplemented("Vector.<int> element read");
}

uint32_t aotGetUintVectorElement(MethodFrame*, uint32_t, UIntVectorObject*) {
  raiseNotImplemented("Vector.<uint> element read");
}

uint32_t aotGetUintVectorElementInt(MethodFrame*, int32_t, UIntVectorObject*) {
  raiseNotImplemented("Vector.<uint> element read");
}

double aotGetNumberVectorElement(MethodFrame*, uint32_t, DoubleVectorObject*) {
  raiseNotImplemented("Vector.<Number> element read");
}

double aotGetNumberVectorElementInt(MethodFrame*, int32_t, DoubleVectorObject*) {
  raiseNotImplemented("Vector.<Number> element read");
}

void aotSetIntVectorElement(MethodFrame*, uint32_t, IntVectorObject*, int32_t) {
  raiseNotImplemented("Vector.<int> element write");
}

void aotSetUintVectorElement(MethodFrame*, uint32_t, UIntVectorObject*, uint32_t) {
  raiseNotImplemented("Vector.<uint> element write");
}

void aotSetNumberVectorElement(MethodFrame*, uint32_t, DoubleVectorObject*, double) {
  raiseNotImplemented("Vector.<Number> element write");
}

}  // namespace korvex
