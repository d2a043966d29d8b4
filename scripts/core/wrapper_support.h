// What the prototype functions of the primitive wrapper classes (Number, int, uint, Boolean, Namespace)
// and the error classes share: the test for a class's own prototype, TypeError 1004 raised through
// Error.throwError with the function's quoted name, the finishing hide of a prototype's properties and the
// call of a receiver's toString property.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"
#include "vm/exec/aot_method_frame.h"

namespace korvex {
class ClassClosure;
class String;
}  // namespace korvex

namespace scripts_core {

// value === the prototype of the builtin class classIndex.
bool isOwnPrototype(korvex::MethodFrame* frame, int32_t classIndex, korvex::Atom value);
// value is an instance of the builtin class classIndex (int and uint by numeric value).
bool isInstanceOf(korvex::MethodFrame* frame, int32_t classIndex, korvex::Atom value);
// Error.throwError(TypeError, 1004, name): "Method %1 was invoked on an incompatible object."
[[noreturn]] void throwIncompatible(korvex::MethodFrame* frame, const char* name);
// Object._dontEnumPrototype(proto): the prototype's properties so far no longer enumerate.
void hidePrototype(korvex::MethodFrame* frame, korvex::Atom proto);
// A public property write.
void setPublic(korvex::MethodFrame* frame, korvex::Atom target, const char* name, korvex::Atom value);
// receiver.toString() coerced to String.
korvex::String* callToString(korvex::MethodFrame* frame, korvex::Atom receiver);

}  // namespace scripts_core
