// registerClassAlias and getClassByAlias of vexil.net: the toplevel's alias registry (vm/core/class_alias.h),
// registered under the toplevel itself, where the object encoders look aliases up.
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/class_alias.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"

namespace scripts_core::natives {

void global_registerClassAlias(korvex::ScriptObject* self, korvex::String* aliasName,
                               korvex::ClassClosure* classObject) {
  korvex::Toplevel* toplevel = self->toplevel();
  toplevel->classAliases()->registerClassAlias(toplevel, aliasName, classObject, nullptr);
}

korvex::ClassClosure* global_getClassByAlias(korvex::ScriptObject* self, korvex::String* aliasName) {
  korvex::Toplevel* toplevel = self->toplevel();
  return toplevel->classAliases()->getClassByAlias(toplevel, aliasName, nullptr);
}

}  // namespace scripts_core::natives
