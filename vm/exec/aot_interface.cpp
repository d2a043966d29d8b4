// Interface method lookup for compiled code: the answer an interface call through the receiver's
// interface slot would reach, without calling. The slots are the execution manager's.
#include "vm/core/native_tables.h"
#include "vm/exec/aot_support.h"

namespace korvex {

MethodEnv* aotFindInterfaceMethod(const void*, MethodInfo*, ScriptObject*) {
  raiseNotImplemented("interface dispatch of compiled code");
}

}  // namespace korvex
