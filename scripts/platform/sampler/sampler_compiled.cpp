// The compiled members of the vexil.sampler records: a stack frame's text, and the class table through
// which the sampler natives create the sample records (the script's own four classes).
#include "scripts/platform/geom/geom_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using korvex::String;

// name + "()", then "[" + file + ":" + line + "]" when the file converts to true; a null name reads "null".
String* StackFrame_toString(korvex::ScriptObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  auto latin1 = [&](const char* s) { return core->internStringLatin1(s)->toAtom(); };
  Atom out = korvex::aotAdd(core, self->getSlotAtom(ids::kSlot_StackFrame_name), latin1("()"));
  Atom file = self->getSlotAtom(ids::kSlot_StackFrame_file);
  if (korvex::aotToBoolean(&frame, file)) {
    out = korvex::aotAdd(core, out, latin1("["));
    out = korvex::aotAdd(core, out, file);
    out = korvex::aotAdd(core, out, latin1(":"));
    out = korvex::aotAdd(core, out, self->getSlotAtom(ids::kSlot_StackFrame_line));
    out = korvex::aotAdd(core, out, latin1("]"));
  }
  return korvex::aotCoerceToString(&frame, out);
}

void ClassFactory_classInit(korvex::ClassClosure* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  auto store = [&](uint32_t slot, int32_t classIndex, uint32_t nameId) {
    self->coerceAndSetSlot(slot, geom::libraryClass(&frame, classIndex, nameId)->toAtom());
  };
  store(ids::kSlot_ClassFactory_static_StackFrameClass, ids::kClass_StackFrame, ids::kName_StackFrame);
  store(ids::kSlot_ClassFactory_static_SampleClass, ids::kClass_Sample, ids::kName_Sample);
  store(ids::kSlot_ClassFactory_static_DeleteObjectSampleClass, ids::kClass_DeleteObjectSample,
        ids::kName_DeleteObjectSample);
  store(ids::kSlot_ClassFactory_static_NewObjectSampleClass, ids::kClass_NewObjectSample,
        ids::kName_NewObjectSample);
}

}  // namespace scripts_platform::compiled
