// The native halves of Object and Function that the script halves call: the private statics of Object
// (_hasOwnProperty, _propertyIsEnumerable, _setPropertyIsEnumerable, _isPrototypeOf, _toString) and the
// instance natives length, call and apply of Function. Names are interned; a null name is "null".
#pragma once

#include <cstdint>

#include "vm/core/atom.h"

namespace korvex {

class FunctionObject;
class String;
class Toplevel;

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
int32_t functionLength(FunctionObject* self);
// Function.call: the receiver coerced as for a direct call, then the rest as arguments.
Atom functionCall(FunctionObject* self, Atom thisArg, const Atom* rest, uint32_t restCount);
// Function.apply: the elements of an Array as arguments (TypeError 1116 for anything else but null and
// undefined, which call with none).
Atom functionApply(FunctionObject* self, Atom thisArg, Atom argArray);

}  // namespace korvex
