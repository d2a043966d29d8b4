// The two operations the execution manager reaches in the verifier and the interpreter. The manager
// (execution_manager.*) calls them; verifier.cpp and interpreter.cpp define them.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"

namespace korvex {

class ExecutionManager;
class MethodEnv;
class MethodInfo;
class MethodSignature;
class PoolEnv;
class Toplevel;

// Verifies one bytecode method: returns normally or throws a VerifyError. With `eagerQueue` set the
// verifier's writer chain also queues, on that manager, the methods and class traits the code reaches
// (newfunction, newclass), so that eager verification walks them too.
void verifyBytecodeMethod(MethodInfo* method, MethodSignature* signature, Toplevel* toplevel, PoolEnv* pool,
                          ExecutionManager* eagerQueue);

// Runs one verified bytecode method. argv[0] is the receiver, argv[1..argc] the arguments, already checked
// and coerced by the manager's interpreter entry.
Atom interpBytecode(MethodEnv* env, int32_t argc, Atom* argv);

}  // namespace korvex
