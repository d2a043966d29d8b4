// The support interface of ahead-of-time compiled script methods: the flat set of operations compiled code
// calls for everything that needs run-time types, names, the collector or exceptions, from global binding
// resolution and property access through object creation, exception dispatch and pool strings to the value
// conversions, the operators it does not inline and indexed element access. The signatures are fixed: the
// compiled libraries call them from thousands of sites, so a change here is a change of every library.
//
// Conventions. A `MethodFrame*` first argument is the running method's frame record (its environment is
// found there); a `MethodEnv*` first argument is the environment itself. An argument typed `const void*`
// and named `ignored` is a fixed position compiled code fills (with its frame or the core) and the
// operation never reads. Argument vectors count the receiver slot: argv[0] is the receiver (or the slot
// that becomes it) and the call goes on with count - 1 arguments. Every failure is a script error thrown
// through the running environment's toplevel; nothing returns an error code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/atom.h"
#include "vm/exec/aot_method_frame.h"

namespace korvex {

class ArrayObject;
class AvmCore;
class ClassClosure;
class DoubleVectorObject;
class ExceptionFrame;
class FunctionObject;
class IntVectorObject;
class MethodEnv;
class MethodInfo;
class Multiname;
class Namespace;
class PoolObject;
class ScriptObject;
class String;
class Traits;
class UIntVectorObject;
struct CompiledLibraryRecord;

// One handler of a compiled method's handler table: code positions [from, to) are covered.
struct AotExceptionHandler {
  int32_t from;
  int32_t to;  // exclusive
  uint8_t reserved[16];
};
static_assert(sizeof(AotExceptionHandler) == 24);

// What a compiled catch block describes its scope with: the handler variable's multiname index (0: no
// variable) and, from byte 12, the bytecode trait entry of the scope's single slot.
struct AotCatchScopeDescriptor {
  uint64_t zero;
  uint32_t nameIndex;
  uint8_t trait[12];
};
static_assert(sizeof(AotCatchScopeDescriptor) == 24);
static_assert(offsetof(AotCatchScopeDescriptor, trait) == 12);

// ---- global binding and scope lookup (aot_lookup.cpp)

// Fills an empty global binding cache entry of the running method's pool environment with the global
// object of the script that defines the entry's multiname (running that script's initialiser first when
// needed) and answers it. Ambiguous: ReferenceError 1008; not defined: 1065.
ScriptObject* aotResolveGlobalBinding(void** entry, MethodFrame* frame);
// The strict property search over the scope stack scopes[0 .. depth-1] (with-scopes from withBase up;
// -1 for none), the captured chain and the global definitions. Not found: ReferenceError 1065.
Atom aotFindPropStrict(const void* ignored, const Multiname* name, MethodEnv* env, int32_t withBase,
                       int32_t depth, const Atom* scopes);

// ---- property access by name (aot_properties.cpp)

Atom aotGetProperty(MethodFrame* frame, const Multiname* name, Atom obj);
Atom aotGetPropertyLate(MethodFrame* frame, const Multiname* name, Atom nameAtom, Atom obj);
// A namespace atom that is not a namespace: TypeError 1080.
Atom aotGetPropertyRuntimeNs(MethodFrame* frame, const Multiname* name, Atom nsAtom, Atom obj);
void aotSetProperty(MethodFrame* frame, const Multiname* name, Atom obj, Atom value);
void aotSetPropertyLate(MethodFrame* frame, const Multiname* name, Atom nameAtom, Atom obj, Atom value);
// As the write, but a constant may be stored by the initialiser of the traits declaring it (else 1074).
void aotInitProperty(MethodFrame* frame, const Multiname* name, Atom obj, Atom value);
void aotInitPropertyLate(MethodFrame* frame, const Multiname* name, Atom nameAtom, Atom obj, Atom value);
// An XMLList name: TypeError 1119.
bool aotDeletePropertyLate(MethodFrame* frame, const Multiname* name, Atom nameAtom, Atom obj);
bool aotIn(MethodFrame* frame, Atom nameAtom, Atom obj);
// A value that is not an object: TypeError 1016.
Atom aotGetDescendants(MethodFrame* frame, const Multiname* name, Atom obj);
Atom aotGetSuper(MethodFrame* frame, const Multiname* name, Atom obj);
void aotSetSuper(MethodFrame* frame, const Multiname* name, Atom obj, Atom value);
Atom aotNextName(MethodFrame* frame, Atom obj, int32_t index);
Atom aotNextValue(MethodFrame* frame, Atom obj, int32_t index);
// Early-bound calls: the environment at a dispatch index of the value's type's table.
MethodEnv* aotGetVTableMethod(MethodFrame* frame, uint32_t dispatchIndex, Atom obj);
MethodEnv* aotFindInterfaceMethod(const void* ignored, MethodInfo* interfaceMethod, ScriptObject* receiver);
// The environment at a dispatch index of the String, Number or Namespace instance table.
MethodEnv* aotStringMethod(MethodFrame* frame, uint32_t dispatchIndex);
MethodEnv* aotNumberMethod(MethodFrame* frame, uint32_t dispatchIndex);
MethodEnv* aotNamespaceMethod(MethodFrame* frame, uint32_t dispatchIndex);

// ---- calls and construction (aot_calls.cpp); count includes the receiver slot

Atom aotCallPropertyArgs(MethodFrame* frame, const Multiname* name, int32_t count, Atom* argv);
// The found function runs with the null object as receiver.
Atom aotCallPropLex(MethodFrame* frame, const Multiname* name, int32_t count, Atom* argv);
Atom aotCallSuper(MethodFrame* frame, const Multiname* name, int32_t count, Atom* argv);
// Not an object: TypeError 1006.
Atom aotCallValue(MethodFrame* frame, Atom callee, int32_t count, Atom* argv);
// Not an object: TypeError 1007.
Atom aotConstruct(MethodFrame* frame, Atom callee, int32_t count, Atom* argv);
// argv[0] is the factory; not an object: TypeError 1127.
Atom aotApplyType(MethodFrame* frame, int32_t count, Atom* argv);

// ---- object, class and closure creation (aot_create.cpp)

// values holds count / 2 (name, value) pairs; the first pair of a repeated name wins.
ScriptObject* aotNewObject(MethodFrame* frame, int32_t count, const Atom* values);
ArrayObject* aotNewArray(MethodFrame* frame, int32_t count, const Atom* values);
ArrayObject* aotNewArrayEnv(MethodEnv* env, const Atom* values, int32_t count);
// The arguments object of argv[1 .. argc], its non-enumerable "callee" the running function.
ArrayObject* aotNewArguments(MethodEnv* env, Atom* argv, int32_t argc);
ScriptObject* aotNewActivation(MethodEnv* env);
Atom aotNewCatchScope(MethodFrame* frame, Traits* traits);
Traits* aotResolveCatchType(MethodEnv* env, const AotCatchScopeDescriptor* descriptor);
ClassClosure* aotNewClass(MethodEnv* env, int32_t classIndex, Traits* const* scopeTraits, ClassClosure* base,
                          int32_t withCount, int32_t scopeCount, const Atom* scopeValues);
FunctionObject* aotNewFunction(MethodEnv* env, int32_t methodIndex, Traits* const* scopeTraits,
                               int32_t withCount, int32_t scopeCount, const Atom* scopeValues);
// The traits of Vector.<element> in ns, null when nothing defines it.
Traits* aotVectorTraits(Traits* elementTraits, Namespace* ns);

// ---- exceptions and null checks (aot_exceptions.cpp)

[[noreturn]] void aotThrow(MethodFrame* frame, Atom value);
// Called from the catch of a compiled method's exception frame: the handler number of the first handler
// covering position that accepts the exception (its value stored through out), else the exception goes on
// to the next enclosing frame.
int32_t aotFindExceptionHandler(MethodEnv* env, ExceptionFrame* frame, int32_t position, int32_t count,
                                const AotExceptionHandler* handlers, Traits* const* types, Atom* out);
[[noreturn]] void aotThrowNullReference(MethodEnv* env);
[[noreturn]] void aotThrowNullReceiver(MethodEnv* env, Atom value);

// ---- pools and records (aot_pools.cpp)

// Index 0: the empty string.
String* aotGetPoolString(PoolObject* pool, uint32_t index);
// The pool the record produced for the calling core (the last such pair wins), null when none.
PoolObject* aotPoolOfRecord(PoolObject* anyPool, const CompiledLibraryRecord* record);

// ---- conversions (aot_conversions.cpp)

Atom aotToPrimitive(const void* ignored, Atom a);
double aotToNumber(const void* ignored, Atom a);
int32_t aotToInt32(const void* ignored, Atom a);
uint32_t aotToUint32(const void* ignored, Atom a);
bool aotToBoolean(const void* ignored, Atom a);
bool aotNumberToBoolean(double d);
int32_t aotDoubleToInt32(const void* ignored, double d);
// Saturated to 0 .. 4294967295, NaN 0.
uint32_t aotDoubleToUint32(double d);
Atom aotDoubleToAtom(AvmCore* core, double d);
Atom aotUintToAtom(MethodFrame* frame, uint32_t v);
// For number atoms and typed nulls; any other atom takes the general ToInt32.
int32_t aotAtomToInt(const void* ignored, Atom a);
// For number atoms; any other atom takes the general ToUint32.
uint32_t aotAtomToUint(const void* ignored, Atom a);
// For number atoms; any other atom takes the general ToNumber.
double aotAtomToDouble(const void* ignored, Atom a);
// The atom without its tag bits (two entries: compiled code passes its frame or its core).
void* aotAtomToPointer(MethodFrame* ignored, Atom a);
void* aotAtomToPointer(AvmCore* ignored, Atom a);
bool aotIsTrue(const void* ignored, Atom a);
String* aotToString(MethodFrame* frame, Atom a);
// Null and undefined give null.
String* aotCoerceToString(MethodFrame* frame, Atom a);
Atom aotCoerceToObject(const void* ignored, Atom a);
// TypeError 1034 unless the value is null, undefined or of a subtype of type.
void aotCoerceToType(MethodEnv* env, Atom a, Traits* type);
Namespace* aotCoerceToNamespace(MethodFrame* frame, Atom a);
String* aotEscapeXmlElement(MethodFrame* frame, Atom a);

// ---- operators (aot_operators.cpp)

Atom aotAdd(AvmCore* core, Atom left, Atom right);
bool aotEquals(MethodFrame* frame, Atom a, Atom b);
bool aotStrictEquals(const void* ignored, Atom a, Atom b);
// a <= b, false when either is NaN.
bool aotLessEquals(const void* ignored, Atom a, Atom b);
bool aotStringEquals(const void* ignored, String* a, String* b);
String* aotConcatStrings(MethodFrame* frame, String* a, String* b);
String* aotTypeof(MethodFrame* frame, Atom a);
bool aotIsType(MethodFrame* frame, Atom value, Atom classAtom);
Atom aotAsType(MethodFrame* frame, Atom value, Atom classAtom);
bool aotInstanceOf(MethodFrame* frame, Atom value, Atom classAtom);
double aotModulo(double a, double b);

// ---- indexed access (aot_index.cpp)

Atom aotGetUintIndex(MethodFrame* frame, uint32_t index, Atom obj);
Atom aotGetIntIndex(MethodFrame* frame, int32_t index, Atom obj);
void aotSetUintIndex(MethodFrame* frame, uint32_t index, Atom obj, Atom value);
void aotSetIntIndex(MethodFrame* frame, int32_t index, Atom obj, Atom value);
Atom aotGetUintIndexObject(MethodFrame* frame, uint32_t index, ScriptObject* obj);
Atom aotGetIntIndexObject(MethodFrame* frame, int32_t index, ScriptObject* obj);
Atom aotGetDoubleIndexObject(MethodFrame* frame, ScriptObject* obj, double index);
void aotSetUintIndexObject(MethodFrame* frame, uint32_t index, ScriptObject* obj, Atom value);
void aotSetIntIndexObject(MethodFrame* frame, int32_t index, ScriptObject* obj, Atom value);
void aotSetDoubleIndexObject(MethodFrame* frame, ScriptObject* obj, Atom value, double index);

// ---- typed vector elements (aot_vectors.cpp); out of range: RangeError 1125

int32_t aotGetIntVectorElement(MethodFrame* frame, uint32_t index, IntVectorObject* vector);
int32_t aotGetIntVectorElementInt(MethodFrame* frame, int32_t index, IntVectorObject* vector);
uint32_t aotGetUintVectorElement(MethodFrame* frame, uint32_t index, UIntVectorObject* vector);
uint32_t aotGetUintVectorElementInt(MethodFrame* frame, int32_t index, UIntVectorObject* vector);
double aotGetNumberVectorElement(MethodFrame* frame, uint32_t index, DoubleVectorObject* vector);
double aotGetNumberVectorElementInt(MethodFrame* frame, int32_t index, DoubleVectorObject* vector);
void aotSetIntVectorElement(MethodFrame* frame, uint32_t index, IntVectorObject* vector, int32_t value);
void aotSetUintVectorElement(MethodFrame* frame, uint32_t index, UIntVectorObject* vector, uint32_t value);
void aotSetNumberVectorElement(MethodFrame* frame, uint32_t index, DoubleVectorObject* vector, double value);

}  // namespace korvex
