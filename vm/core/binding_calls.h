// Calls through bindings: what the interpreter, the compiled-code support and the native classes use to call
// a property of any value through the binding its type gives the name, to find the virtual table of a
// value's type, to apply type arguments, and to call a function object from native code (timers, events,
// sockets), after the core's random delay when one is configured. Also which code context a callable runs
// its callbacks in. The toplevel's own property access (getBinding, getProperty, ...) is toplevel.h's.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"

namespace korvex {

class AvmCore;
class CodeContext;
class MethodEnv;
class Multiname;
class ScriptObject;
class Toplevel;
class VTable;

// The binding of name in traits, as Toplevel::getBinding, reached from a method environment.
Binding getBindingFromEnv(MethodEnv* env, Traits* traits, const Multiname& name);

// Calls property name of receiver (any value) with argv[1..argc] as arguments through binding, the
// binding of name in vtable's traits: a method is entered with the receiver as argv[0]; a slot's or a
// getter's value is called; a setter-only property is ReferenceError 1077; without a binding an object
// calls its own property and any other value the one its type's prototype gives. A value that cannot be
// called is TypeError 1006.
Atom callProperty(Toplevel* toplevel, Atom receiver, const Multiname& name, int32_t argc, Atom* argv,
                  VTable* vtable, Binding binding);

// Calls a value found for a name with (argc, argv): only objects can be called (else TypeError 1006).
Atom callFoundValue(Toplevel* toplevel, Atom f, int32_t argc, Atom* argv);

// The instance virtual table of a value's type: null is TypeError 1009, undefined 1010; strings,
// namespaces, booleans and numbers take their builtin class's instance table.
VTable* toVTable(Toplevel* toplevel, Atom value);
VTable* toVTableFromEnv(MethodEnv* env, Atom value);

// Type application: an object factory applies the arguments itself; any other value is TypeError 1127.
Atom applyType(Toplevel* toplevel, Atom factory, int32_t argc, Atom* argv);
Atom applyTypeFromEnv(MethodEnv* env, Atom factory, int32_t argc, Atom* argv);

// Calls from native code, each first waiting the core's random delay (none while its bound is 0).
// callFunctionWithDelay: a value that is not an object is TypeError 1006.
Atom callFunctionWithDelay(Toplevel* toplevel, Atom function, int32_t argc, Atom* argv);
Atom callWithDelay(ScriptObject* function, int32_t argc, Atom* argv);
// With argument count 0 and the null object as receiver.
Atom callNoArgsWithDelay(ScriptObject* function);
// Busy-waits a random time below the core's bound (nothing for a bound of 0).
void waitRandomDelay(AvmCore* core);

// Whether object is an instance of Function.
bool isFunctionObject(AvmCore* core, ScriptObject* object);
// The code context a callable's callbacks run in: a function object's own (that of its call
// environment), else functionCodeContext.
CodeContext* callableCodeContext(AvmCore* core, ScriptObject* object);
// None for function objects, catch scopes and activations; else the code context of the pool environment
// of the environment that initialises the object's virtual table, or none.
CodeContext* functionCodeContext(AvmCore* core, ScriptObject* object);

// TypeError 1006 naming "value".
[[noreturn]] void throwNotAFunction(Toplevel* toplevel);
[[noreturn]] void throwNotAFunction(MethodEnv* env);

// The environment at a dispatch id of vtable; a table without one there is TypeError 1006. (Inline: every
// method call of interpreted and compiled code takes its callee here.)
inline MethodEnv* methodEnvAt(Toplevel* toplevel, VTable* vtable, uint32_t id) {
  MethodEnv* env = id < vtable->methodCount() ? vtable->method(id) : nullptr;
  if (!env) throwNotAFunction(toplevel);
  return env;
}

}  // namespace korvex
