// What the class and script initialisers of the builtin library share beyond creating classes: binding a
// constant once more through the initialising write, one by one or every constant a class declares.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"
#include "vm/exec/aot_method_frame.h"

namespace korvex {
class ClassClosure;
}  // namespace korvex

namespace scripts_core {

// Reads target's property of the block's multiname nameIndex and writes the value back through the
// initialising write. A constant keeps its declared value; only the initialiser of the traits that declare
// it may store it (from any other method the write is ReferenceError 1074).
void rebindConstant(korvex::MethodFrame* frame, korvex::Atom target, uint32_t nameIndex);

// rebindConstant for every constant of the class side of the builtin class classIndex, in declaration
// order; cls is that class's object.
void rebindClassConstants(korvex::MethodFrame* frame, korvex::ClassClosure* cls, int32_t classIndex);

}  // namespace scripts_core
