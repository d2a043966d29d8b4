// Placeholder until the interpreter lands.
#include "vm/core/native_tables.h"
#include "vm/exec/exec_entries.h"

namespace korvex {

Atom interpBytecode(MethodEnv*, int32_t, Atom*) {
  raiseNotImplemented("interpreter");
}

}  // namespace korvex
