// What Array's compiled methods, its prototype functions and its natives share: the class object, the
// receiver's length and elements read as script code reads them, and the bodies that the AS3 methods and
// the prototype functions of the same name run on their receiver.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"

namespace korvex {
class ArrayClass;
class ArrayObject;
class FunctionObject;
class MethodEnv;
class MethodFrame;
class ScriptObject;
class String;
}  // namespace korvex

namespace scripts_core::array_support {

using korvex::Atom;

korvex::ArrayClass* arrayClass(korvex::MethodEnv* env);
// A Function-typed parameter as the generic operations take it: a bound method satisfies the type without
// being a FunctionObject in C++.
korvex::ScriptObject* callable(korvex::FunctionObject* callback);
// The Array behind o, null when o is no Array.
korvex::ArrayObject* asArray(Atom o);
// o's public length, converted as the class uint converts (null and undefined: TypeError 1009, 1010).
uint32_t lengthOf(korvex::MethodFrame* frame, Atom o);
// _join: the elements' texts with the separator (undefined: ",") between them; null and undefined
// elements contribute nothing.
korvex::String* join(korvex::MethodFrame* frame, Atom o, Atom separator);
// The rest arguments as a new Array.
korvex::ArrayObject* restArray(korvex::MethodEnv* env, const Atom* args, uint32_t count);
korvex::ArrayObject* concat(korvex::MethodEnv* env, Atom o, const Atom* args, uint32_t count);
// Both bounds converted as the class Number converts.
korvex::ArrayObject* slice(korvex::MethodEnv* env, Atom o, Atom start, Atom end);
// Without arguments nothing happens and the answer is undefined.
Atom splice(korvex::MethodEnv* env, Atom o, const Atom* args, uint32_t count);

}  // namespace scripts_core::array_support
