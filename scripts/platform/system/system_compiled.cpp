// The script members of vexil.system's System and of the package function fscommand: System's
// totalMemory is the native byte count when a uint can hold it exactly, else 0; fscommand hands its two
// texts to FSCommand's native as they are.
#include <cmath>

#include "scripts/core/object_compiled.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;

uint32_t System_static_get_totalMemory(coreplayer::SystemClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom figure = scripts_core::callVirtual(&frame, ids::kDisp_System_static_get_totalMemoryNumber,
                                          reinterpret_cast<korvex::ScriptObject*>(self)->toAtom(), {});
  // `figure as uint`: a whole number from 0 to 4294967295, else null, which converts to 0.
  double bytes = korvex::AvmCore::toNumber(figure);
  if (!(bytes >= 0 && bytes <= 4294967295.0) || std::trunc(bytes) != bytes) return 0;
  return uint32_t(bytes);
}

void global_fscommand(korvex::ScriptObject* self, korvex::String* command, korvex::String* args,
                      MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom fsCommand = self->getSlotAtom(ids::kSlot_global_FSCommand);
  if (korvex::isNullOrUndefined(fsCommand)) korvex::aotThrowNullReceiver(env, fsCommand);
  scripts_core::callVirtual(&frame, ids::kDisp_FSCommand_static__fscommand, fsCommand,
                            {command ? command->toAtom() : korvex::kNullObjectAtom,
                             args ? args->toAtom() : korvex::kNullObjectAtom});
}

}  // namespace scripts_platform::compiled
