// The members of SQLResult: the constructor keeps its four values as they are given, the getters hand
// them back.
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/method_env.h"
#include "vm/core/script_object.h"
#include "vm/lib/array_object.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;

void SQLResult_construct(korvex::ScriptObject* self, korvex::ArrayObject* data, double rowsAffected,
                         bool complete, double rowID, MethodEnv* env) {
  korvex::AvmCore* core = env->core();
  self->coerceAndSetSlot(ids::kSlot_SQLResult_private__data, data ? data->toAtom() : korvex::kNullObjectAtom);
  self->coerceAndSetSlot(ids::kSlot_SQLResult_private__rowsAffected, core->doubleToAtom(rowsAffected));
  self->coerceAndSetSlot(ids::kSlot_SQLResult_private__complete, korvex::booleanAtom(complete));
  self->coerceAndSetSlot(ids::kSlot_SQLResult_private__rowID, core->doubleToAtom(rowID));
}

korvex::ArrayObject* SQLResult_get_data(korvex::ScriptObject* self, MethodEnv*) {
  const Atom a = self->getSlotAtom(ids::kSlot_SQLResult_private__data);
  return korvex::isObject(a) ? reinterpret_cast<korvex::ArrayObject*>(korvex::atomPointer(a)) : nullptr;
}

double SQLResult_get_rowsAffected(korvex::ScriptObject* self, MethodEnv*) {
  return korvex::AvmCore::toNumber(self->getSlotAtom(ids::kSlot_SQLResult_private__rowsAffected));
}

bool SQLResult_get_complete(korvex::ScriptObject* self, MethodEnv*) {
  return self->getSlotAtom(ids::kSlot_SQLResult_private__complete) == korvex::kTrueAtom;
}

double SQLResult_get_lastInsertRowID(korvex::ScriptObject* self, MethodEnv*) {
  return korvex::AvmCore::toNumber(self->getSlotAtom(ids::kSlot_SQLResult_private__rowID));
}

}  // namespace scripts_platform::compiled
