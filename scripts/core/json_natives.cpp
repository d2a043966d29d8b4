// The natives of the script class JSON: its class object, and the private statics behind parse and
// stringify, over the parser and the writer of vm/lib.
#include "scripts/core/builtin_glue.h"
#include "scripts_core/scripts_core_ids.h"
#include "scripts_core/scripts_core_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/multiname.h"
#include "vm/core/namespace.h"
#include "vm/core/toplevel.h"
#include "vm/exec/class_glue.h"
#include "vm/exec/class_table.h"
#include "vm/lib/json_parse.h"
#include "vm/lib/json_stringify.h"

namespace scripts_core {

namespace {

// The namespace AS3, which the class initialiser keeps in the class's private constant as3ns.
korvex::Namespace* as3Namespace(korvex::JSONClass* cls) {
  korvex::Atom kept = cls->getSlotAtom(scripts_core_ids::kSlot_JSON_static_private_as3ns);
  if (!korvex::isNamespace(kept) || korvex::isNull(kept)) return nullptr;
  return reinterpret_cast<korvex::Namespace*>(korvex::atomPointer(kept));
}

}  // namespace

namespace glue {

korvex::ClassClosure* create_JSON(korvex::VTable* classVTable) {
  return korvex::createNativeClass<korvex::JSONClass, korvex::createNoInstance>(classVTable);
}

}  // namespace glue

namespace natives {

korvex::Atom JSON_static_private_parseCore(korvex::JSONClass* self, korvex::String* text) {
  return korvex::parseJson(self->toplevel(), text);
}

korvex::String* JSON_static_private_stringifySpecializedToString(korvex::JSONClass* self, korvex::Atom value,
                                                                 korvex::ArrayObject* replacerArray,
                                                                 korvex::FunctionObject* replacerFunction,
                                                                 korvex::String* gap) {
  return korvex::stringifyJson(self->toplevel(), value, replacerArray, replacerFunction, gap,
                               as3Namespace(self));
}

}  // namespace natives

}  // namespace scripts_core
