// The members of SQLError and PermissionError: SQLError's constructor (empty details for a false value, a
// new empty argument array for each error without one) and the two text forms, whose parts take the
// language's `+` conversions (null gives "null").
#include <string>

#include "scripts/platform/events/event_copy.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/error_object.h"
#include "vm/core/method_env.h"
#include "vm/core/multiname.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace {

Atom stringAtom(korvex::String* s) {
  return s ? s->toAtom() : korvex::kNullObjectAtom;
}

// left + right, right converted as `+` converts it.
korvex::String* plus(MethodFrame* frame, korvex::String* left, Atom right) {
  return korvex::String::concat(left, korvex::aotToString(frame, right));
}

korvex::String* plus(MethodFrame* frame, korvex::String* left, const char* latin1) {
  return korvex::String::concat(left, frame->env()->core()->internStringLatin1(latin1));
}

Atom messageOf(MethodFrame* frame, korvex::ErrorObject* self) {
  korvex::AvmCore* core = frame->env()->core();
  korvex::Multiname message(core->findPublicNamespace(), core->internStringLatin1("message"));
  return korvex::aotGetProperty(frame, &message, self->toAtom());
}

}  // namespace

void SQLError_construct(korvex::ErrorObject* self, korvex::String* operation, korvex::String* details,
                        korvex::String* message, int32_t id, int32_t detailID,
                        korvex::ArrayObject* detailArguments, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  events::constructBaseWith(env, self, {stringAtom(message), korvex::intToAtom(id)});
  if (!details || details->length() == 0) details = env->core()->emptyString();
  self->coerceAndSetSlot(ids::kSlot_SQLError_private__details, details->toAtom());
  self->coerceAndSetSlot(ids::kSlot_SQLError_private__detailID, korvex::intToAtom(detailID));
  if (!detailArguments) detailArguments = korvex::ArrayClass::of(env->toplevel())->newArray();
  self->coerceAndSetSlot(ids::kSlot_SQLError_private__detailArgs, detailArguments->toAtom());
  self->coerceAndSetSlot(ids::kSlot_SQLError_private__operation, stringAtom(operation));
}

korvex::String* SQLError_toString(korvex::ErrorObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::String* s = env->core()->internStringLatin1("SQLError: '");
  s = plus(&frame, s, messageOf(&frame, self));
  s = plus(&frame, s, "', details:'");
  s = plus(&frame, s, self->getSlotAtom(ids::kSlot_SQLError_private__details));
  s = plus(&frame, s, "', operation:'");
  s = plus(&frame, s, self->getSlotAtom(ids::kSlot_SQLError_private__operation));
  s = plus(&frame, s, "'");
  int32_t detailID = korvex::AvmCore::toInt32(self->getSlotAtom(ids::kSlot_SQLError_private__detailID));
  if (detailID != -1) {
    s = plus(&frame, s, ", detailID:'");
    s = plus(&frame, s, korvex::intToAtom(detailID));
    s = plus(&frame, s, "'");
  }
  return s;
}

korvex::String* PermissionError_toString(korvex::ErrorObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::String* s = env->core()->internStringLatin1("PermissionError: '");
  s = plus(&frame, s, messageOf(&frame, self));
  return plus(&frame, s, "'");
}

}  // namespace scripts_platform::compiled
