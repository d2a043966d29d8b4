// The compiled constructors of the event classes whose construction the shared event constructor cannot
// express: AsyncErrorEvent stores the error it carries before any base constructor runs and takes its
// errorID (0 without an error) as the event's id; HTTPStatusEvent starts with an empty header array.
#include <initializer_list>
#include <iterator>

#include "scripts/platform/events/event_copy.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/error_object.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/array_class.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;

namespace {

using events::constructBaseWith;

Atom stringOrNull(korvex::String* s) {
  return s ? s->toAtom() : korvex::kNullObjectAtom;
}

}  // namespace

void AsyncErrorEvent_construct(coreplayer::TextEventObject* self, korvex::String* type, bool bubbles,
                               bool cancelable, korvex::String* text, korvex::ErrorObject* error,
                               korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  self->coerceAndSetSlot(ids::kSlot_AsyncErrorEvent_error, error ? error->toAtom() : korvex::kNullObjectAtom);
  int32_t id = 0;
  if (error)
    id = korvex::AvmCore::toInt32(
        env->toplevel()->getPublicProperty(error, core->internConstantString("errorID")));
  constructBaseWith(env, self,
                    {stringOrNull(type), korvex::booleanAtom(bubbles), korvex::booleanAtom(cancelable),
                     stringOrNull(text), korvex::intToAtom(id)});
}

void HTTPStatusEvent_construct(coreplayer::EventObject* self, korvex::String* type, bool bubbles,
                               bool cancelable, int32_t status, bool redirected, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  constructBaseWith(env, self,
                    {stringOrNull(type), korvex::booleanAtom(bubbles), korvex::booleanAtom(cancelable)});
  self->coerceAndSetSlot(ids::kSlot_HTTPStatusEvent_private_m_status, korvex::intToAtom(status));
  self->coerceAndSetSlot(ids::kSlot_HTTPStatusEvent_private_m_redirected, korvex::booleanAtom(redirected));
  self->coerceAndSetSlot(ids::kSlot_HTTPStatusEvent_private_m_responseHeaders,
                         korvex::ArrayClass::of(env->toplevel())->newArray()->toAtom());
}

}  // namespace scripts_platform::compiled

namespace scripts_platform::events {

void constructBaseWith(korvex::MethodEnv* env, korvex::ScriptObject* self, std::initializer_list<Atom> args) {
  korvex::VTable* base = env->vtable()->base();
  if (!base || !base->init()) return;
  Atom argv[16] = {self->toAtom()};
  int32_t argc = 0;
  for (Atom a : args) {
    if (argc + 1 >= int32_t(std::size(argv))) break;
    argv[++argc] = a;
  }
  base->init()->coerceEnter(argc, argv);
}

}  // namespace scripts_platform::events
