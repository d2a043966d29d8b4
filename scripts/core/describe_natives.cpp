// The natives of the type descriptions in the package korvex: describeTypeJSON and the qualified-name
// functions, each a fresh describer over the caller's toplevel (vm/lib/type_description.h).
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/script_object.h"
#include "vm/lib/type_description.h"

namespace scripts_core::natives {

korvex::Atom global_internal_describeTypeJSON(korvex::ScriptObject* self, korvex::Atom o, uint32_t flags) {
  return korvex::TypeDescriber(self->toplevel()).describe(o, flags);
}

korvex::String* global_getQualifiedClassName(korvex::ScriptObject* self, korvex::Atom value) {
  return korvex::TypeDescriber(self->toplevel()).qualifiedClassName(value);
}

korvex::String* global_getQualifiedSuperclassName(korvex::ScriptObject* self, korvex::Atom value) {
  return korvex::TypeDescriber(self->toplevel()).qualifiedSuperclassName(value);
}

}  // namespace scripts_core::natives
