// The compiled members of vexil.events::Event: the text form that every event class's toString is built
// on (formatToString), the plain copy (clone) and Event's own toString. The event's state lives in the
// native object; these members read it only through the getters, so a subclass's overrides take part.
#include "scripts/core/object_compiled.h"
#include "scripts/platform/events/event_copy.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/binding_calls.h"
#include "vm/core/method_env.h"
#include "vm/core/method_env_ops.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/gc/alloca_array.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;

namespace {

korvex::String* latin1(korvex::AvmCore* core, const char* text) {
  return core->internStringLatin1(text);
}

korvex::String* concat(MethodFrame* frame, korvex::String* a, const char* b) {
  return korvex::aotConcatStrings(frame, a, latin1(frame->env()->core(), b));
}

// The public property of that name, read as the library's `this[name]` reads it: in the public namespace
// of every API version (a marked property of a subclass included), getters run, a name the object lacks
// is ReferenceError 1069. A null name reads the property "null", as the script conversion gives.
Atom readNamed(MethodEnv* env, Atom receiver, korvex::String* name) {
  korvex::AvmCore* core = env->core();
  korvex::Multiname m(core->publicNamespaces(), name ? core->internString(name) : latin1(core, "null"));
  return env->toplevel()->getProperty(receiver, m, korvex::toVTable(env->toplevel(), receiver));
}

}  // namespace

namespace compiled {

// "[" className, then for each name " name=value" (a String value between double quotes, unescaped;
// anything else as `+` converts it), then "]". The names are script values and each read may run a
// getter, so the loop polls for interrupts like script code does.
korvex::String* Event_formatToString(coreplayer::EventObject* self, korvex::String* className, Atom* names,
                                     uint32_t namesCount, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  Atom receiver = self->toAtom();
  korvex::String* text =
      korvex::aotConcatStrings(&frame, latin1(core, "["), className ? className : latin1(core, "null"));
  for (uint32_t i = 0; i < namesCount; i++) {
    core->pollInterrupt(env->method()->flags());
    korvex::String* name = korvex::aotCoerceToString(&frame, names[i]);
    Atom value = readNamed(env, receiver, name);
    text = korvex::aotConcatStrings(&frame, concat(&frame, text, " "), name ? name : latin1(core, "null"));
    if (korvex::isString(value)) {
      text = korvex::aotConcatStrings(&frame, concat(&frame, text, "=\""),
                                      korvex::aotCoerceToString(&frame, value));
      text = concat(&frame, text, "\"");
    } else {
      text =
          korvex::aotCoerceToString(&frame, korvex::aotAdd(core, concat(&frame, text, "=")->toAtom(), value));
    }
  }
  return concat(&frame, text, "]");
}

// A new plain Event of the receiver's type and flags.
coreplayer::EventObject* Event_clone(coreplayer::EventObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  Atom copy = events::constructCopy(&frame, self->toAtom(), ids::kName_Event);
  return reinterpret_cast<coreplayer::EventObject*>(korvex::atomPointer(copy));
}

korvex::String* Event_toString(coreplayer::EventObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::AvmCore* core = env->core();
  Atom result = scripts_core::callVirtual(
      &frame, ids::kDisp_Event_formatToString, self->toAtom(),
      {latin1(core, "Event")->toAtom(), latin1(core, "type")->toAtom(), latin1(core, "bubbles")->toAtom(),
       latin1(core, "cancelable")->toAtom(), latin1(core, "eventPhase")->toAtom()});
  return korvex::aotCoerceToString(&frame, result);
}

}  // namespace compiled

namespace events {

Atom definitionOf(MethodFrame* frame, uint32_t className) {
  MethodEnv* env = frame->env();
  korvex::Multiname name;
  env->method()->pool()->parseMultinameAt(className, name);
  return korvex::aotGetProperty(frame, &name, korvex::findDefinition(env, name)->toAtom());
}

Atom constructCopy(MethodFrame* frame, Atom receiver, uint32_t className, std::initializer_list<Atom> own) {
  Atom type = scripts_core::callVirtual(frame, ids::kDisp_Event_get_type, receiver, {});
  Atom bubbles = scripts_core::callVirtual(frame, ids::kDisp_Event_get_bubbles, receiver, {});
  Atom cancelable = scripts_core::callVirtual(frame, ids::kDisp_Event_get_cancelable, receiver, {});
  Atom cls = definitionOf(frame, className);
  QZgc::AllocaArray<Atom> argv(frame->env()->core()->gc(), {cls, type, bubbles, cancelable}, own);
  return korvex::aotConstruct(frame, cls, int32_t(argv.size()), argv.data());
}

}  // namespace events

}  // namespace scripts_platform
