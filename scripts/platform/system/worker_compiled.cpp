// The compiled members of vexil.system::Worker, WorkerDomain and MessageChannel: the current worker and
// domain (the class's private static, which the runtime fills when it creates the class object), the
// forwards of the shared properties, the state and the listener registration to the private natives, which
// keep the worker's and the channel's own bookkeeping, and a channel's fixed text.
#include "scripts/platform/platform_types.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_env.h"
#include "vm/lib/vm_string.h"

namespace scripts_platform::compiled {

namespace ids = scripts_platform_ids;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::String;

namespace {

template <class T>
T* currentOf(korvex::ClassClosure* cls, uint32_t slot) {
  Atom current = cls->getSlotAtom(slot);
  return korvex::isNullOrUndefined(current) ? nullptr : reinterpret_cast<T*>(korvex::atomPointer(current));
}

}  // namespace

coreplayer::WorkerObject* Worker_static_get_current(coreplayer::WorkerClass* self, MethodEnv*) {
  return currentOf<coreplayer::WorkerObject>(self, ids::kSlot_Worker_static_private__current);
}

coreplayer::WorkerDomainObject* WorkerDomain_static_get_current(coreplayer::WorkerDomainClass* self,
                                                                MethodEnv*) {
  return currentOf<coreplayer::WorkerDomainObject>(self, ids::kSlot_WorkerDomain_static_private__current);
}

void Worker_setSharedProperty(coreplayer::WorkerObject* self, String* key, Atom value, MethodEnv*) {
  natives::Worker_private_internalSetSharedProperty(self, key, value);
}

Atom Worker_getSharedProperty(coreplayer::WorkerObject* self, String* key, MethodEnv*) {
  return natives::Worker_private_internalGetSharedProperty(self, key);
}

String* Worker_get_state(coreplayer::WorkerObject* self, MethodEnv*) {
  return natives::Worker_private_internalGetState(self);
}

void Worker_addEventListener(coreplayer::WorkerObject* self, String* type, korvex::FunctionObject* listener,
                             bool useCapture, int32_t priority, bool useWeakReference, MethodEnv*) {
  natives::Worker_private_internalAddEventListener(self, type, listener, useCapture, priority,
                                                   useWeakReference);
}

void Worker_removeEventListener(coreplayer::WorkerObject* self, String* type,
                                korvex::FunctionObject* listener, bool useCapture, MethodEnv*) {
  natives::Worker_private_internalRemoveEventListener(self, type, listener, useCapture);
}

void MessageChannel_addEventListener(coreplayer::MessageChannelObject* self, String* type,
                                     korvex::FunctionObject* listener, bool useCapture, int32_t priority,
                                     bool useWeakReference, MethodEnv*) {
  natives::MessageChannel_private_internalAddEventListener(self, type, listener, useCapture, priority,
                                                           useWeakReference);
}

void MessageChannel_removeEventListener(coreplayer::MessageChannelObject* self, String* type,
                                        korvex::FunctionObject* listener, bool useCapture, MethodEnv*) {
  natives::MessageChannel_private_internalRemoveEventListener(self, type, listener, useCapture);
}

String* MessageChannel_toString(coreplayer::MessageChannelObject*, MethodEnv* env) {
  return env->core()->internStringLatin1("[object MessageChannel]");
}

}  // namespace scripts_platform::compiled
