// The run-time operations that the interpreter and compiled methods run on behalf of the running method:
// each takes the running MethodEnv first and reaches the scope chain, virtual table, toplevel and core
// through it. They cover the instructions that need more than a property access: finding definitions and
// properties along the scopes (with lazy script initialisation), creating classes, activations, catch
// scopes and literal objects, super calls and super property access, enumeration, indexed access,
// deletion and initialisation of properties, descendants and filters, and the null-receiver errors.
// Property access in general is the toplevel's; these operations call it.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"

namespace korvex {

class ClassClosure;
class FunctionObject;
class MethodEnv;
class MethodInfo;
class Multiname;
class Namespace;
class ScopeChain;
class ScriptObject;
class Traits;
class VTable;

// TypeError 1009 for null, 1010 for undefined; VerifyError 1107 while there is no TypeError class.
[[noreturn]] void nullReceiverError(MethodEnv* env, Atom value);

// ---- definitions and scopes
// The global object of the script that defines name, initialising the script first when needed (an
// initialiser that throws leaves the script uninitialised, so the next lookup runs it again). Ambiguous is
// ReferenceError 1008, not defined 1065.
ScriptObject* findDefinition(MethodEnv* env, const Multiname& name);
// The scope that answers name, innermost first: the with-scopes of the scope stack (scopeBase[0 ..
// depth-1], with-scopes from withBase up, null for none), the stack's other scopes by their bindings, the
// captured chain outer, then the definitions and the global scope. Not found: ReferenceError 1065 when
// strict, else the global scope.
Atom findProperty(MethodEnv* env, const ScopeChain* outer, const Atom* scopeBase, int32_t depth,
                  const Multiname& name, bool strict, const Atom* withBase);

// ---- creation
// A new Array of the arguments after the declared parameters (argv[0] is the receiver, argv[1..argc] the
// arguments).
ScriptObject* createRestArray(MethodEnv* env, const Atom* argv, int32_t argc);
// A new Array of all arguments whose non-enumerable "callee" is the running function: a method closure of
// the environment over the receiver for a method, else the environment's function object.
ScriptObject* createArguments(MethodEnv* env, const Atom* argv, int32_t argc);
// A new Object with each (name, value) pair of pairs[0 .. 2*count-1] set, last pair first; a name that is
// not a string is TypeError 1009.
ScriptObject* newObject(MethodEnv* env, const Atom* pairs, int32_t count);
// The function object of a function closure: a function environment over the running scope chain
// extended by scopes (the entries beyond the running chain's), registered with the pool environment when
// the method has none there yet; its delegate is Function's prototype, its own prototype a new Object
// whose "constructor" is the function.
FunctionObject* newFunction(MethodEnv* env, MethodInfo* method, const Atom* scopes);
// The class object of classTraits over base (null for none): VerifyError 1108 when base is not the class's
// declared base (TypeError 1009 when it is missing); scopes holds the class scope's entries beyond outer's.
ClassClosure* newClass(MethodEnv* env, Traits* classTraits, ClassClosure* base, const ScopeChain* outer,
                       const Atom* scopes);
ScriptObject* newActivation(MethodEnv* env);
// The scope object of a catch block: a plain Object for the Object traits, else an object of the catch
// traits without prototype.
ScriptObject* newCatch(MethodEnv* env, Traits* catchTraits);

// ---- super access (the running table's base table)
Atom callSuper(MethodEnv* env, Atom object, const Multiname& name, int32_t argc, Atom* argv);
Atom getSuper(MethodEnv* env, Atom object, const Multiname& name);
void setSuper(MethodEnv* env, Atom object, const Multiname& name, Atom value);

// ---- properties
Atom getByIndex(MethodEnv* env, Atom object, int32_t index);
Atom getByUintIndex(MethodEnv* env, Atom object, uint32_t index);
// On a value that is not an object: ReferenceError 1056.
void setByIndex(MethodEnv* env, Atom object, int32_t index, Atom value);
void setByUintIndex(MethodEnv* env, Atom object, uint32_t index, Atom value);
// A constant slot is written only by the init method of the traits that declares it (else ReferenceError
// 1074); then the write of the toplevel, the constant treated as a variable.
void initProperty(MethodEnv* env, Atom object, const Multiname& name, Atom value, VTable* vtable);
// ReferenceError 1120 on a value that is not an object; false for a fixed binding (but XML methods under a
// public name go to the object's own delete).
bool deleteProperty(MethodEnv* env, Atom object, const Multiname& name);
// TypeError 1016 on a value that is not an object.
Atom descendants(MethodEnv* env, Atom object, const Multiname& name);
// TypeError 1123 unless the value is XML or XMLList.
void checkFilter(MethodEnv* env, Atom value);
// The interned namespace of a default-XML-namespace value; any other value is TypeError 1080.
Namespace* defaultXmlNamespaceValue(MethodEnv* env, Atom value);

// ---- enumeration (for-in and for-each-in)
Atom nextName(MethodEnv* env, Atom object, int32_t index);
Atom nextValue(MethodEnv* env, Atom object, int32_t index);
int32_t hasNext(MethodEnv* env, Atom object, int32_t index);
// The two-register form: moves object along the prototype chain as each object's properties run out; at
// the end object becomes null. Answers whether an index was found.
bool hasNext2(MethodEnv* env, Atom& object, int32_t& index);

}  // namespace korvex
