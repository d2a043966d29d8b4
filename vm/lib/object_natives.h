// The native halves of Object and Function that the script halves call: the class object of Object, the
// private statics of Object (_hasOwnProperty, _propertyIsEnumerable, _setPropertyIsEnumerable,
// _isPrototypeOf, _toString) and the instance natives length, call and apply of Function (which take
// function objects and bound methods alike). Names are interned; a null name is "null".
#pragma once

#include <cstdint>

#include "vm/core/atom.h"
#include "vm/core/class_closure.h"

namespace korvex {

class ScriptObject;
class String;
class Toplevel;

// The class object of Object. It registers itself with the toplevel and makes the Object prototype, a
// plain object without delegate. Calling and constructing are the same: a value that is neither null nor
// undefined comes back unchanged (primitives get no wrapper), anything else gives a new plain object.
class ObjectClass : public ClassClosure {
 public:
  explicit ObjectClass(VTable* cvtable);
  Atom call(int32_t argc, Atom* argv) override;
  Atom construct(int32_t argc, Atom* argv) override;
};

// Whether o has its own property name: a binding of its type's traits in the public namespace of the
// running code, else (objects) an own dynamic property. Undefined has none; null is TypeError 1009.
bool objectHasOwnProperty(Toplevel* toplevel, Atom o, String* name);
// Namespaces enumerate "uri" and "prefix"; objects answer for their dynamic properties; the rest nothing.
bool objectPropertyIsEnumerable(Toplevel* toplevel, Atom o, String* name);
// Objects only; any other value is ReferenceError 1056.
void objectSetPropertyIsEnumerable(Toplevel* toplevel, Atom o, String* name, bool enumerable);
// Whether o lies on the prototype chain of v (not counting v itself); false for null and undefined v.
bool objectIsPrototypeOf(Toplevel* toplevel, Atom o, Atom v);
// "[object <type>]" (an object's own default string: functions give "[object Function-<method id>]");
// null is TypeError 1009, undefined 1010.
String* objectToString(Toplevel* toplevel, Atom o);

// The declared parameter count of the function's method (optional ones included, the rest array not).
int32_t functionLength(ScriptObject* self);
// Function.call: the receiver coerced as for a direct call, then the rest as arguments.
Atom functionCall(ScriptObject* self, Atom thisArg, const Atom* rest, uint32_t restCount);
// Function.apply: the elements of an Array as arguments (TypeError 1116 for anything else but null and
// undefined, which call with none).
Atom functionApply(ScriptObject* self, Atom thisArg, Atom argArray);

}  // namespace korvex
