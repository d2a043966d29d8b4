// The supporting operations of the bytecode interpreter (interpBytecode, exec_entries.h): runtime names
// taken from the operand stack, type names, constructprop, the general "+", the global binding cache,
// domain memory access and the instruction trace. Only the interpreter calls them; they are declared here
// so that the tests can reach them one by one.
#pragma once

#include <cstdint>
#include <cstring>

#include "vm/core/atom.h"
#include "vm/core/domain_env.h"

namespace korvex {

class AvmCore;
class MethodEnv;
class MethodFrame;
class MethodInfo;
class Multiname;
class PoolObject;
class Toplevel;
class Traits;
class ScriptObject;
class String;
class VTable;

// The global object of a global binding cache entry: the cached one, else the entry resolved (and filled)
// through the compiled code's resolution, so both engines share one cache.
ScriptObject* interpFindDef(void** entry, MethodFrame* frame);

// constructprop: constructs the property `name` of argv[0] with argv[1..argc] by the binding the name has
// in vtable's traits.
Atom interpConstructProperty(Toplevel* toplevel, const Multiname& name, int32_t argc, Atom* argv,
                             VTable* vtable);

// The "+" operator outside the two fast paths (two int atoms, two double atoms): the compiled code's.
Atom interpAdd(AvmCore* core, Atom a, Atom b);

// Fills copy (a copy of the instruction's multiname) with the runtime name and namespace on the operand
// stack (name on top) and answers the stack pointer after popping them. sp points at the top element.
Atom* popRuntimeName(MethodEnv* env, Multiname& copy, Atom* sp);

// The traits the type name at multiname index denotes (the pool's own definitions, then the domain's); a
// parameterised name is the vector instantiation of its resolved parameter; index 0 is the any type (null).
Traits* resolveTypeName(uint32_t index, PoolObject* pool, Toplevel* toplevel);

// The environment callstatic enters for method index of the running pool: the pool environment's, else
// the one the receiver's type tables hold for the method, else a new one in the running scope (kept in the
// pool environment either way).
MethodEnv* staticMethodEnv(MethodEnv* env, uint32_t index, Atom receiver);

// RangeError 1506.
[[noreturn]] void throwDomainMemoryRange(Toplevel* toplevel);

// Domain memory: an access of width bytes at address (the ToInt32 bits read as unsigned) must lie within
// the current memory, else RangeError 1506. Values are little-endian.
inline uint8_t* domainMemoryAt(DomainEnv* domain, Toplevel* toplevel, uint32_t address, uint32_t width) {
  uint32_t size = domain->memorySize();
  if (size < width || address > size - width) throwDomainMemoryRange(toplevel);
  return domain->memoryBase() + address;
}
template <class T>
inline T domainMemoryLoad(DomainEnv* domain, Toplevel* toplevel, uint32_t address) {
  T v;
  std::memcpy(&v, domainMemoryAt(domain, toplevel, address, sizeof(T)), sizeof(T));
  return v;
}
template <class T>
inline void domainMemoryStore(DomainEnv* domain, Toplevel* toplevel, uint32_t address, T v) {
  std::memcpy(domainMemoryAt(domain, toplevel, address, sizeof(T)), &v, sizeof(T));
}

// The values an instruction trace line shows: the locals, the occupied scope entries and the operand stack.
struct InterpTraceState {
  const Atom* locals;
  int32_t localCount;
  const Atom* scopes;
  int32_t scopeDepth;
  const Atom* stack;
  int32_t stackDepth;
  String* file;  // the current source position, with a debugger attached (else null)
  int32_t line;
};

// Writes the trace line of the instruction at code + offset (operands from pool, read before end) to the
// console.
void traceInstruction(AvmCore* core, const InterpTraceState& state, const uint8_t* code, const uint8_t* end,
                      int32_t offset, PoolObject* pool);

// A bound on the work interpreted code may do on this thread (method entries and loop edges), for the fuzz
// target: past it the running method raises a termination that no script handler catches. Negative (the
// default): no bound.
inline thread_local int64_t interpreterBudget = -1;
inline void setInterpreterBudget(int64_t steps) {
  interpreterBudget = steps;
}
// Whether a bound is set.
inline bool interpreterBudgetSet() {
  return interpreterBudget >= 0;
}
// Takes one step of the budget; false once it is spent.
inline bool takeInterpreterStep() {
  return interpreterBudget < 0 || --interpreterBudget >= 0;
}
// Raises the termination of a spent budget.
[[noreturn]] void throwInterpreterBudgetSpent(AvmCore* core);

// Whether the interpreter trace is on for the method.
bool interpTraceOn(AvmCore* core, MethodInfo* method);

}  // namespace korvex
