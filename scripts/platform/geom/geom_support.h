// What the compiled members of the geometry classes share: the doubles of an instance read and written in
// place, the null test of an operand, new plain library instances, calls from one member to another
// through the receiver's class, and the text of a number as `+` converts it.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "scripts/core/object_compiled.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/atom.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/exec/aot_method_frame.h"

namespace korvex {
class ClassClosure;
class String;
class Traits;
}  // namespace korvex

namespace scripts_platform::geom {

namespace ids = scripts_platform_ids;

// The public variables of a geometry object, doubles in declaration order from its first slot on (a
// subclass keeps them where the library class put them).
double* fields(korvex::ScriptObject* object);

// TypeError 1009, as reading a property of null raises it.
[[noreturn]] void throwNullOperand(korvex::MethodEnv* env);
template <class T>
T* nonNull(korvex::MethodEnv* env, T* object) {
  if (!object) throwNullOperand(env);
  return object;
}

// Whether object is an instance of the library class itself (classIndex of the platform block), whose
// members no subclass overrides: a member may then run the other one directly.
bool isLibraryInstance(korvex::MethodEnv* env, korvex::ScriptObject* object, int32_t classIndex);

// The class object of the library class classIndex, named nameId (a multiname of the block), as the
// script's own lookup of that name finds it (its script initialised on first use).
korvex::ClassClosure* libraryClass(korvex::MethodFrame* frame, int32_t classIndex, uint32_t nameId);

// A new plain instance of the library class classIndex, named nameId (a multiname of the block), with its
// variables set to values, in declaration order; the class's constructor, which only stores them, does not
// run.
korvex::ScriptObject* newInstance(korvex::MethodFrame* frame, int32_t classIndex, uint32_t nameId,
                                  std::initializer_list<double> values);
// The same of a class object at hand (a class initialiser's own, before its name is bound).
korvex::ScriptObject* newInstanceOf(korvex::ClassClosure* cls, std::initializer_list<double> values);

// receiver's member at dispatch id (its own class's method table, so an override runs), its result as the
// declared Number, object or Boolean.
double callNumber(korvex::MethodFrame* frame, uint32_t dispatchId, korvex::ScriptObject* receiver,
                  std::initializer_list<korvex::Atom> args);
korvex::ScriptObject* callObject(korvex::MethodFrame* frame, uint32_t dispatchId,
                                 korvex::ScriptObject* receiver, std::initializer_list<korvex::Atom> args);
void callVoid(korvex::MethodFrame* frame, uint32_t dispatchId, korvex::ScriptObject* receiver,
              std::initializer_list<korvex::Atom> args);
korvex::Atom number(korvex::MethodFrame* frame, double value);
inline korvex::Atom object(korvex::ScriptObject* o) {
  return o ? o->toAtom() : korvex::kNullObjectAtom;
}

// "prefix" followed, per value, by its name text and the value converted as `+` converts a Number, then
// "suffix": text("(x=", {{"", x}, {", y=", y}}, ")").
struct NamedNumber {
  const char* before;
  double value;
};
korvex::String* text(korvex::MethodFrame* frame, std::initializer_list<NamedNumber> parts,
                     const char* suffix);

}  // namespace scripts_platform::geom
