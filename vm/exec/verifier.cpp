// Placeholder until the verifier lands: every method is accepted.
#include "vm/exec/exec_entries.h"

namespace korvex {

void verifyBytecodeMethod(MethodInfo*, MethodSignature*, Toplevel*, PoolEnv*, ExecutionManager*) {}

}  // namespace korvex
