// Interface method lookup for compiled code: the environment an interface call through the receiver's
// interface slot would reach, without calling it. The slots and their resolution are the execution
// manager's.
#include "vm/core/avm_core.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_info.h"
#include "vm/core/pool_object.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_support.h"
#include "vm/exec/execution_manager.h"

namespace korvex {

MethodEnv* aotFindInterfaceMethod(const void*, MethodInfo* interfaceMethod, ScriptObject* receiver) {
  AvmCore* core = interfaceMethod->pool()->core();
  if (!receiver) core->throwErrorOfClass(kTypeErrorClass, kConvertNullToObjectError);
  VTable* vtable = receiver->vtable();
  // The id is the method's address (0 in the verify-only mode), its slot the id modulo 7.
  uint64_t id = interfaceMethodId(core, interfaceMethod);
  MethodEnv* env = findInterfaceMethod(vtable->interfaceSlot(int(id % VTable::kInterfaceSlots)), vtable, id);
  // The verifier admits only interface calls the receiver implements; anything else is corrupt code.
  if (!env) vtable->toplevel()->throwVerifyError(kCorruptABCError);
  return env;
}

}  // namespace korvex
