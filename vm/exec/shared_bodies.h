// Shared compiled bodies: the routines that the regular members of a library's classes share in place of
// a body of their own (empty bodies, base and shell constructors, forwarding to a private native, field
// accessors, the constructor, clone and toString of the event classes, the fixed answers of inert members,
// the constructors that assign their parameters through setters, refused members and members guarded by a
// check before the inherited operation). The generator writes, for each
// method declared with one, a SharedBody record naming the routine and its operands, and points the
// method's compiled-method entry at sharedBodyAdapter<&record>. The routines work on script values: they
// box the arguments by the method's signature and unbox their result by its return type.
#pragma once

#include <cstdint>

namespace korvex {

class AvmCore;
class ClassClosure;
class MethodEnv;
class MethodFrame;
class ScriptObject;

enum class SharedRoutine : uint8_t {
  // Nothing; the result is undefined (void).
  kEmpty,
  // The base class's constructor with the operands as its arguments (none, or fixed values).
  kBaseCtor,
  // The base class's constructor without arguments, then operand 0 (a method, the private native `ctor`)
  // with the method's own arguments unchanged followed by the remaining operands (fixed values).
  kShellCtor,
  // Operand 0 (a method, getter or setter) with the method's own arguments unchanged followed by the
  // remaining operands (fixed values); its result is the method's.
  kForward,
  // The receiver's slot operand 0.
  kFieldGet,
  // The method's one argument stored into the receiver's slot operand 0.
  kFieldSet,
  // Operand 0 is a kInt n: the base constructor with operands 1..n as its arguments; then the remaining
  // operands in pairs (target, source): a kSlot target stores into the field, a kSetter target calls the
  // setter through the method table.
  kEventCtor,
  // Operand 0 a kClass: `new` of that class of the library with the remaining operands as its arguments.
  kEventClone,
  // Operand 0 a kMethod (formatToString, through the method table), then the arguments it is called with:
  // the class-name text and the property names (kString operands).
  kEventToString,
  // A script initialiser: the classes of the script, each as the operands kClass (class index), kInt
  // (variant: 0 template, 1 interface, 2 base from the same script), kInt (the multiname of the class's
  // script slot), kInt n, then n kInt multinames of its base chain, Object first and the direct base last.
  kScriptInit,

  // The fixed answer of an inert member: operand 0 (a literal), whatever the arguments.
  kInert,
  // The base class's constructor without arguments, then the operands in pairs (kSetter, kParam or
  // kParamIfTrue): each parameter through the setter, in order, as kEventCtor stores its pairs.
  kAssignCtor,
  // Operand 0 (a method, the generic native `invoke`) with operand 1 (the operation number) followed by the
  // method's own arguments unchanged; operand 2 (a kInt SharedConversion) converts the result.
  kInvokeForward,
  // IllegalOperationError with the id operand 0 (a kInt), whatever the arguments: a member a class refuses.
  kRefuse,
  // Operand 0 (a method, a private native check that raises or returns) through the method table without
  // arguments; then operand 1 (a kBaseMember) with the method's own arguments unchanged, its result the
  // method's.
  kGuarded,
};

// The result conversion of kInvokeForward: none, the global Boolean function, or the global uint function.
enum class SharedConversion : uint32_t { kNone = 0, kBoolean = 1, kUint = 2 };

enum class SharedOperandKind : uint8_t {
  kParam,   // value: the method's parameter at that position (1 is the first parameter, 0 the receiver)
  kInt,     // value: an int (its bits)
  kUint,    // value: a uint
  kDouble,  // value: an index of the block's double pool
  kString,  // value: an index of the block's string pool
  kTrue,
  kFalse,
  kNull,
  kUndefined,
  kSlot,        // value: a slot index of the receiver (a field)
  kGetter,      // value: the dispatch id of a getter, called through the receiver's method table
  kSetter,      // value: the dispatch id of a setter (the setter's own id), through the method table
  kMethod,      // value: the dispatch id of a method, through the method table
  kBaseGetter,  // value: the dispatch id of a getter of the base class, called directly (not virtually)
  kClass,       // value: a class index of the library

  kParamIfTrue,  // value: a parameter position as kParam; a store of it is skipped when it converts to false
  kBaseMember,   // value: the dispatch id of a method, getter or setter of the base class, called directly
};

struct SharedOperand {
  SharedOperandKind kind;
  uint32_t value;
};

struct SharedBody {
  SharedRoutine routine;
  uint32_t count;
  const SharedOperand* operands;
};

// Runs a shared body as the compiled method of env: argv[0] is the receiver and argv[1..argc] the arguments,
// in native form (CompiledMethodAdapter); the result in native form (a Number as the double's bits).
uint64_t runSharedBody(const SharedBody* body, MethodEnv* env, uint32_t argc, uint64_t* argv);

template <const SharedBody* Body>
uint64_t sharedBodyAdapter(MethodEnv* env, uint32_t argc, uint64_t* argv) {
  return runSharedBody(Body, env, argc, argv);
}

// The classes of one script (a kScriptInit body), created in order into the script's global object: for a
// template class each class of its base chain is looked up through the pool's global binding cache (which
// keeps the defining script's global object) and its class property read from that object, a null one
// being TypeError 1009; the class is created with the global object and the chain as its scope (its static
// initialiser runs), then defined in the global object. An interface makes no lookup; a class whose base
// comes from the same script reads it from the script's own global object.
void createScriptClasses(MethodFrame* frame, MethodEnv* env, ScriptObject* global, const SharedBody& script);

// Called after each class that createScriptClasses creates (tests record the creation order); none by
// default. One per core.
using ScriptClassObserver = void (*)(void* context, ClassClosure* created);
void setScriptClassObserver(AvmCore* core, ScriptClassObserver observer, void* context);

}  // namespace korvex
