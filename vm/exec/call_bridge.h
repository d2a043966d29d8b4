// The call bridge: the native entry of every compiled method. It turns the VM's native-form argument
// vector into what the method's adapter (compiledAdapter in native_thunks.h) expects: the receiver and the
// declared parameters in their native forms, the declared defaults of omitted optional parameters, and
// for methods that take a rest array or an arguments vector the atoms of those after the declared words
// (the adapter passes their address and count). The adapter then calls the typed C++ function.
#pragma once

#include <cstdint>

namespace korvex {

class MethodEnv;
class Toplevel;
class Traits;

// argv[0] is the receiver, argv[1..argc] the arguments in native form. Argument counts outside the
// signature's range are ArgumentError 1063; conversions that fail are TypeError 1034.
uint64_t invokeCompiledMethod(MethodEnv* env, uint32_t argc, uint64_t* argv);
// The same for methods declared to return Number: the result is the double.
double invokeCompiledMethodDouble(MethodEnv* env, uint32_t argc, uint64_t* argv);

// One argument for a parameter of type callee given as a native-form word of type caller (null: untyped,
// the word is an atom): equal types other than Object pass in their native form; anything else is boxed
// by the caller's type and converted to the callee's.
uint64_t bridgeArgument(Toplevel* toplevel, Traits* callee, Traits* caller, uint64_t word);

}  // namespace korvex
