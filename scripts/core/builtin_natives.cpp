// The natives of the builtin library written so far: the class creation procedures of its native classes
// and the few methods the core's start-up and the error classes need. Every other member is still the
// generated "not implemented" fallback.
#include "scripts/core/builtin_glue.h"
#include "scripts/core/builtin_library.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/toplevel.h"
#include "vm/exec/class_glue.h"

namespace scripts_core {

namespace {

const char* const kPackageNames[] = {
    "vexil.net",   "vexil.errors",           "vexil.utils", "vexil.concurrent",
    "__AS3__.vec", "avm2.intrinsics.memory", "korvex",      nullptr,
};

// Function instances are made by the VM's closure operations only, until Function's constructor is written.
korvex::ScriptObject* createFunctionInstance(korvex::ScriptObject*) {
  korvex::raiseNotImplemented("Function.Function");
}

}  // namespace

const korvex::BuiltinLibrary& builtinLibrary() {
  static const korvex::BuiltinLibrary library{&record,
                                              nativeMethods,
                                              classManifest,
                                              scripts_core_ids::kMethodCount,
                                              scripts_core_ids::kClassCount,
                                              kPackageNames};
  return library;
}

namespace glue {

korvex::ClassClosure* create_Class(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::ClassClass, korvex::createNoInstance>(classVTable);
}

korvex::ClassClosure* create_Function(korvex::VTable* classVTable) {
  korvex::ClassClosure* cls =
      korvex::createNativeClass<korvex::ClassClosure, createFunctionInstance>(classVTable);
  cls->toplevel()->setFunctionClass(cls);
  return cls;
}

}  // namespace glue

namespace natives {

korvex::Atom Class_get_prototype(korvex::ClassClosure* self) {
  return self->getPrototype();
}

}  // namespace natives

}  // namespace scripts_core
