// The script initialisers of the builtin library's scripts 0 to 20 but 3: each creates its script's classes
// in their order of declaration (the generated table of the ids header) and binds them to their slots;
// script 10 first binds the proxy namespace. Scripts 3 and 21 do more and live in object_init.cpp.
// Also the rebinding of constants that class initialisers share (script_init.h).
#include "scripts/core/script_init.h"

#include "scripts/core/object_compiled.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/exec/aot_support.h"

namespace scripts_core {

namespace ids = scripts_core_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;

void rebindConstant(MethodFrame* frame, Atom target, uint32_t nameIndex) {
  korvex::Multiname name;
  frame->env()->method()->pool()->parseMultinameAt(nameIndex, name);
  korvex::aotInitProperty(frame, &name, target, korvex::aotGetProperty(frame, &name, target));
}

void rebindClassConstants(MethodFrame* frame, korvex::ClassClosure* cls, int32_t classIndex) {
  constexpr uint8_t kClassSide = 1, kConst = 1;
  for (const ids::LayoutEntry* e = ids::kLayout; e->owner >= 0; e++)
    if (e->owner == classIndex && e->side == kClassSide && e->kind == kConst)
      rebindConstant(frame, cls->toAtom(), e->name);
}

namespace {

void createScriptClasses(korvex::ScriptObject* self, MethodEnv* env, int32_t script) {
  MethodFrame frame(env->core(), env);
  createClasses(&frame, env, self, script);
}

}  // namespace

namespace compiled {

// Scripts 0 and 1 define no class; their initialisers only enter and leave.
#define TARRO_SCRIPT_INIT(N)                                              \
  void global_scriptInit##N(korvex::ScriptObject* self, MethodEnv* env) { \
    createScriptClasses(self, env, N);                                    \
  }
TARRO_SCRIPT_INIT(0)
TARRO_SCRIPT_INIT(1)
TARRO_SCRIPT_INIT(2)
TARRO_SCRIPT_INIT(4)
TARRO_SCRIPT_INIT(5)
TARRO_SCRIPT_INIT(6)
TARRO_SCRIPT_INIT(7)
TARRO_SCRIPT_INIT(8)
TARRO_SCRIPT_INIT(9)
TARRO_SCRIPT_INIT(11)
TARRO_SCRIPT_INIT(12)
TARRO_SCRIPT_INIT(13)
TARRO_SCRIPT_INIT(14)
TARRO_SCRIPT_INIT(15)
TARRO_SCRIPT_INIT(16)
TARRO_SCRIPT_INIT(17)
TARRO_SCRIPT_INIT(18)
TARRO_SCRIPT_INIT(19)
TARRO_SCRIPT_INIT(20)
#undef TARRO_SCRIPT_INIT

// The proxy namespace is bound before Proxy exists, whose members live in it.
void global_scriptInit10(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  rebindConstant(&frame, self->toAtom(), ids::kName_global_vexil_proxy);
  createClasses(&frame, env, self, 10);
}

}  // namespace compiled

}  // namespace scripts_core
