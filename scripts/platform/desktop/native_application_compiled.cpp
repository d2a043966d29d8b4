// The compiled half of vexil.desktop::NativeApplication: the singleton access (application and runtime
// content only; any other code gets an Error of id 0), the class initialiser, the constructor (it registers
// the network-change callback and the two lowest-priority "keyDown" listeners), the presence timer that
// runs while "userIdle" listeners exist, the network-change coalescing (one "networkChange" two seconds
// after the last notification of a burst), the key-equivalent routing, `activate`, `idleThreshold` and the
// file-type lookups in the application descriptor. Calls between members go through the receiver's method
// table. The invoke events' keeping and replay are the native half's (platform/ios), which also writes the
// three listener and dispatch overrides and calls `presenceListenerAdded`/`presenceListenerRemoved` here.
#include "scripts/platform/desktop/native_application_presence.h"

#include "scripts/core/object_compiled.h"
#include "scripts/platform/events/event_copy.h"
#include "scripts/platform/net/url_support.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/avm_core.h"
#include "vm/core/class_closure.h"
#include "vm/core/method_closure.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/scope_chain.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/function_object.h"
#include "vm/lib/vm_string.h"
#include "vm/lib/xml_object.h"
#include "vm/lib/xmllist_object.h"

namespace scripts_platform::compiled {

namespace {

namespace ids = scripts_platform_ids;
using coreplayer::ApplicationObject;
using korvex::Atom;
using korvex::MethodEnv;
using korvex::MethodFrame;
using scripts_core::callVirtual;

constexpr int32_t kInvalidParamError = 2004;
constexpr int32_t kNetworkChangeDelay = 2000;  // milliseconds
constexpr int32_t kIdleRecheckDelay = 500;     // milliseconds, while the user is idle
constexpr int32_t kMinIdleThreshold = 5;       // seconds
constexpr int32_t kMaxIdleThreshold = 86400;   // seconds

// The application as a script object (its native type is the platform's, not known here).
korvex::ScriptObject* me(ApplicationObject* self) {
  return reinterpret_cast<korvex::ScriptObject*>(self);
}

korvex::ScriptObject* objectOf(Atom a) {
  return reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a));
}

bool sandboxIs(MethodFrame* frame, const char* kind) {
  return korvex::aotEquals(frame, net::sandboxType(frame), frame->core()->internStringLatin1(kind)->toAtom());
}

Atom number(MethodEnv* env, double value) {
  return korvex::aotDoubleToAtom(env->core(), value);
}

bool ask(MethodFrame* frame, Atom receiver, uint32_t dispatchId) {
  return korvex::aotToBoolean(frame, callVirtual(frame, dispatchId, receiver, {}));
}

int32_t askInt(MethodFrame* frame, Atom receiver, uint32_t dispatchId) {
  return korvex::AvmCore::toInt32(callVirtual(frame, dispatchId, receiver, {}));
}

Atom timerType(MethodFrame* frame) {
  return objectOf(events::definitionOf(frame, ids::kName_TimerEvent))
      ->getSlotAtom(ids::kSlot_TimerEvent_static_TIMER);
}

// receiver.addEventListener(type, listener) with capture false, priority 0 and a strong reference.
void listen(MethodFrame* frame, Atom receiver, Atom type, Atom listener) {
  callVirtual(frame, ids::kDisp_EventDispatcher_addEventListener, receiver,
              {type, listener, korvex::kFalseAtom, korvex::intToAtom(0), korvex::kFalseAtom});
}

// A new Timer of the library, started once its listener is added.
Atom newTimer(MethodFrame* frame, int32_t delay, int32_t repeatCount) {
  return net::construct(frame, ids::kClass_Timer, ids::kName_Timer,
                        {number(frame->env(), delay), korvex::intToAtom(repeatCount)});
}

// A plain Event of `type` dispatched on the application through its own dispatchEvent.
void dispatchPlain(MethodFrame* frame, Atom application, const char* type) {
  Atom event = net::construct(frame, ids::kClass_Event, ids::kName_Event, {net::text(frame->env(), type)});
  callVirtual(frame, ids::kDisp_NativeApplication_dispatchEvent, application, {event});
}

coreplayer::ApplicationClass* applicationClass(MethodEnv* env) {
  return env->toplevel()->hostClassLookup(ids::kClass_NativeApplication);
}

void requireEvent(MethodEnv* env, korvex::ScriptObject* event) {
  if (!event) korvex::aotThrowNullReference(env);
}

// ---- the file types of the application descriptor

// name in the namespace of the descriptor's root element.
korvex::Multiname descriptorName(MethodEnv* env, korvex::XMLObject* descriptor, const char* name) {
  korvex::Namespace* ns = descriptor->node()->nameNamespaceOr(descriptor->publicNs());
  return korvex::Multiname(ns, env->core()->internStringLatin1(name));
}

Atom childrenNamed(MethodFrame* frame, korvex::XMLObject* descriptor, Atom of, const char* name) {
  korvex::Multiname child = descriptorName(frame->env(), descriptor, name);
  return korvex::aotGetProperty(frame, &child, of);
}

// The first file type whose extension, lower-cased, equals `extension` (already lower-cased); ArgumentError
// 2004 when none does. A null extension or descriptor is 1009.
Atom knownFileType(MethodFrame* frame, ApplicationObject* self, korvex::String* extension) {
  MethodEnv* env = frame->env();
  if (!extension) korvex::aotThrowNullReference(env);
  if (korvex::aotEquals(frame, extension->toLowerCase()->toAtom(), net::text(env, "tarro")))
    env->toplevel()->throwArgumentError(kInvalidParamError);
  Atom descriptorAtom =
      callVirtual(frame, ids::kDisp_NativeApplication_get_applicationDescriptor, me(self)->toAtom(), {});
  if (korvex::isNullOrUndefined(descriptorAtom)) korvex::aotThrowNullReference(env);
  auto* descriptor = static_cast<korvex::XMLObject*>(objectOf(descriptorAtom));
  Atom types = childrenNamed(frame, descriptor, childrenNamed(frame, descriptor, descriptorAtom, "fileTypes"),
                             "fileType");
  auto* list = static_cast<korvex::XMLListObject*>(objectOf(types));
  for (uint32_t i = 0; i < list->length(); i++) {
    Atom type = list->getUintProperty(i);
    Atom found = childrenNamed(frame, descriptor, type, "extension");
    korvex::String* text = korvex::aotToString(frame, found)->toLowerCase();
    if (korvex::aotEquals(frame, text->toAtom(), extension->toAtom())) return type;
  }
  env->toplevel()->throwArgumentError(kInvalidParamError);
}

korvex::String* fileTypeText(MethodFrame* frame, ApplicationObject* self, korvex::String* extension,
                             const char* field) {
  auto* descriptor = static_cast<korvex::XMLObject*>(objectOf(
      callVirtual(frame, ids::kDisp_NativeApplication_get_applicationDescriptor, me(self)->toAtom(), {})));
  Atom type = knownFileType(frame, self, extension);
  return korvex::aotToString(frame, childrenNamed(frame, descriptor, type, field));
}

// Whether the default-application members act: the platform supports them and a descriptor exists.
bool defaultApplicationsServed(MethodFrame* frame, ApplicationObject* self) {
  if (!natives::NativeApplication_static_get_supportsDefaultApplication(applicationClass(frame->env())))
    return false;
  return !korvex::isNullOrUndefined(
      callVirtual(frame, ids::kDisp_NativeApplication_get_applicationDescriptor, me(self)->toAtom(), {}));
}

}  // namespace

// ---- statics

void NativeApplication_classInit(coreplayer::ApplicationClass* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  self->coerceAndSetSlot(ids::kSlot_NativeApplication_static_private_kInvalidParamError,
                         korvex::intToAtom(kInvalidParamError));
  self->coerceAndSetSlot(
      ids::kSlot_NativeApplication_static_private__supportsMenu,
      korvex::booleanAtom(natives::NativeApplication_static_private_initSupportsMenu(self)));
  self->coerceAndSetSlot(
      ids::kSlot_NativeApplication_static_private__supportsDockIcon,
      korvex::booleanAtom(natives::NativeApplication_static_private_initSupportsDockIcon(self)));
  self->coerceAndSetSlot(
      ids::kSlot_NativeApplication_static_private__supportsSystemTrayIcon,
      korvex::booleanAtom(natives::NativeApplication_static_private_initSupportsSystemTrayIcon(self)));
  korvex::String* path = natives::NativeApplication_static_private_initThisApplicationPath(self);
  self->coerceAndSetSlot(ids::kSlot_NativeApplication_static_private__thisApplicationPath,
                         path ? path->toAtom() : korvex::kNullObjectAtom);
}

coreplayer::ApplicationObject* NativeApplication_static_get_nativeApplication(
    coreplayer::ApplicationClass* self, korvex::MethodEnv* env) {
  korvex::MethodFrame frame(env->core(), env);
  korvex::ClassClosure* cls = self;
  if (!sandboxIs(&frame, "application") && !sandboxIs(&frame, "runtime")) {
    korvex::ClassClosure* error = env->toplevel()->builtinClass(korvex::kErrorClassIndex);
    korvex::Atom argv[3] = {
        error->toAtom(),
        env->core()
            ->newStringLatin1("Only Application content can access the NativeApplication object.")
            ->toAtom(),
        korvex::intToAtom(0)};
    env->core()->throwAtom(error->construct(2, argv));
  }
  if (korvex::isNullOrUndefined(cls->getSlotAtom(ids::kSlot_NativeApplication_static_private__instance)))
    natives::NativeApplication_static_private__createSingleton(self);
  const korvex::Atom instance = cls->getSlotAtom(ids::kSlot_NativeApplication_static_private__instance);
  if (korvex::isNullOrUndefined(instance)) return nullptr;
  return reinterpret_cast<coreplayer::ApplicationObject*>(korvex::atomPointer(instance));
}

bool NativeApplication_static_get_supportsMenu(coreplayer::ApplicationClass* self, MethodEnv*) {
  return self->getSlotAtom(ids::kSlot_NativeApplication_static_private__supportsMenu) == korvex::kTrueAtom;
}
bool NativeApplication_static_get_supportsDockIcon(coreplayer::ApplicationClass* self, MethodEnv*) {
  return self->getSlotAtom(ids::kSlot_NativeApplication_static_private__supportsDockIcon) ==
         korvex::kTrueAtom;
}
bool NativeApplication_static_get_supportsSystemTrayIcon(coreplayer::ApplicationClass* self, MethodEnv*) {
  return self->getSlotAtom(ids::kSlot_NativeApplication_static_private__supportsSystemTrayIcon) ==
         korvex::kTrueAtom;
}

// ---- construction

void NativeApplication_construct(ApplicationObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  me(self)->coerceAndSetSlot(ids::kSlot_NativeApplication_private_queuedEvents,
                             korvex::ArrayClass::of(env->toplevel())->newArray()->toAtom());
  me(self)->coerceAndSetSlot(ids::kSlot_NativeApplication_private_timers,
                             korvex::aotNewObject(&frame, 0, nullptr)->toAtom());
  scripts_core::constructBase(env, me(self)->toAtom());
  natives::NativeApplication_private_registerClosures(
      self, reinterpret_cast<korvex::FunctionObject*>(objectOf(
                net::boundMethod(env, me(self), ids::kDisp_NativeApplication_private_onNetworkChange))));
  const Atom keyDown = net::text(env, "keyDown");
  const Atom lowest = korvex::intToAtom(INT32_MIN);
  callVirtual(
      &frame, ids::kDisp_NativeApplication_addEventListener, me(self)->toAtom(),
      {keyDown, net::boundMethod(env, me(self), ids::kDisp_NativeApplication_private__onKeyDownCapture),
       korvex::kTrueAtom, lowest, korvex::kFalseAtom});
  callVirtual(
      &frame, ids::kDisp_NativeApplication_addEventListener, me(self)->toAtom(),
      {keyDown, net::boundMethod(env, me(self), ids::kDisp_NativeApplication_private__onKeyDownBubble),
       korvex::kFalseAtom, lowest, korvex::kFalseAtom});
}

// ---- the presence timer

void presenceListenerAdded(ApplicationObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const int32_t count = korvex::AvmCore::toInt32(
      me(self)->getSlotAtom(ids::kSlot_NativeApplication_private_nPresenceListeners));
  if (count == 0) {
    const int32_t threshold =
        askInt(&frame, me(self)->toAtom(), ids::kDisp_NativeApplication_get_idleThreshold);
    Atom timer = newTimer(&frame, threshold * 1000, 0);
    me(self)->coerceAndSetSlot(ids::kSlot_NativeApplication_private_presenceChangeTimer, timer);
    listen(&frame, timer, timerType(&frame),
           net::boundMethod(env, me(self), ids::kDisp_NativeApplication_private_onCheckForPresenceChange));
    callVirtual(&frame, ids::kDisp_Timer_start, timer, {});
  }
  me(self)->coerceAndSetSlot(ids::kSlot_NativeApplication_private_nPresenceListeners,
                             korvex::intToAtom(count + 1));
}

void presenceListenerRemoved(ApplicationObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const int32_t count = korvex::AvmCore::toInt32(
                            me(self)->getSlotAtom(ids::kSlot_NativeApplication_private_nPresenceListeners)) -
                        1;
  me(self)->coerceAndSetSlot(ids::kSlot_NativeApplication_private_nPresenceListeners,
                             korvex::intToAtom(count));
  if (count == 0) {
    Atom timer = me(self)->getSlotAtom(ids::kSlot_NativeApplication_private_presenceChangeTimer);
    if (korvex::isNullOrUndefined(timer)) korvex::aotThrowNullReference(env);
    callVirtual(&frame, ids::kDisp_Timer_stop, timer, {});
    me(self)->coerceAndSetSlot(ids::kSlot_NativeApplication_private_presenceChangeTimer,
                               korvex::kNullObjectAtom);
  } else if (count < 0) {
    me(self)->coerceAndSetSlot(ids::kSlot_NativeApplication_private_nPresenceListeners, korvex::intToAtom(0));
  }
}

void NativeApplication_private_onCheckForPresenceChange(ApplicationObject* self, coreplayer::EventObject*,
                                                        MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom app = me(self)->toAtom();
  const int32_t threshold = askInt(&frame, app, ids::kDisp_NativeApplication_get_idleThreshold);
  const int32_t idle = askInt(&frame, app, ids::kDisp_NativeApplication_get_timeSinceLastUserInput);
  int32_t next = korvex::AvmCore::toInt32(number(env, (double(threshold) - idle) * 1000));
  const uint32_t idleSlot = ids::kSlot_NativeApplication_private_bPresenceUserIsIdle;
  const bool wasIdle = me(self)->getSlotAtom(idleSlot) == korvex::kTrueAtom;
  if (wasIdle && idle < threshold) {
    me(self)->coerceAndSetSlot(idleSlot, korvex::kFalseAtom);
    dispatchPlain(&frame, app, "userPresent");
  } else if (!wasIdle && idle >= threshold) {
    me(self)->coerceAndSetSlot(idleSlot, korvex::kTrueAtom);
    dispatchPlain(&frame, app, "userIdle");
  }
  if (me(self)->getSlotAtom(idleSlot) == korvex::kTrueAtom) next = kIdleRecheckDelay;
  Atom timer = me(self)->getSlotAtom(ids::kSlot_NativeApplication_private_presenceChangeTimer);
  if (korvex::isNullOrUndefined(timer)) return;
  if (next < 0) next = threshold * 1000;
  callVirtual(&frame, ids::kDisp_Timer_set_delay, timer, {number(env, next)});
}

int32_t NativeApplication_get_idleThreshold(ApplicationObject* self, MethodEnv*) {
  return korvex::AvmCore::toInt32(
      me(self)->getSlotAtom(ids::kSlot_NativeApplication_private_nPresenceIdleThreshold));
}

void NativeApplication_set_idleThreshold(ApplicationObject* self, int32_t value, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!ask(&frame, me(self)->toAtom(), ids::kDisp_NativeApplication_private__isRootPlayer)) return;
  if (value < kMinIdleThreshold || value > kMaxIdleThreshold)
    env->toplevel()->throwArgumentError(kInvalidParamError);
  me(self)->coerceAndSetSlot(ids::kSlot_NativeApplication_private_nPresenceIdleThreshold,
                             korvex::intToAtom(value));
}

// ---- network changes

void NativeApplication_private_onNetworkChange(ApplicationObject* self, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const uint32_t slot = ids::kSlot_NativeApplication_private_networkChangeTimer;
  Atom pending = me(self)->getSlotAtom(slot);
  if (!korvex::isNullOrUndefined(pending)) {
    callVirtual(&frame, ids::kDisp_Timer_set_delay, pending, {number(env, kNetworkChangeDelay)});
    return;
  }
  Atom timer = newTimer(&frame, kNetworkChangeDelay, 1);
  me(self)->coerceAndSetSlot(slot, timer);
  // The listener captures the application as its scope, as the script's inner function does.
  korvex::Traits* scopeTraits[1] = {env->method()->declaringTraits()};
  Atom scopeValues[1] = {me(self)->toAtom()};
  korvex::FunctionObject* fired = korvex::aotNewFunction(
      env, ids::kMethod_NativeApplication_closure_networkChangeTimerFired, scopeTraits, 0, 1, scopeValues);
  listen(&frame, timer, timerType(&frame), reinterpret_cast<korvex::ScriptObject*>(fired)->toAtom());
  callVirtual(&frame, ids::kDisp_Timer_start, timer, {});
}

void NativeApplication_closure_networkChangeTimerFired(Atom, coreplayer::EventObject*, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  korvex::ScopeChain* scope = env->scope();
  auto* self = reinterpret_cast<ApplicationObject*>(objectOf(scope->getScope(scope->size() - 1)));
  me(self)->coerceAndSetSlot(ids::kSlot_NativeApplication_private_networkChangeTimer,
                             korvex::kNullObjectAtom);
  dispatchPlain(&frame, me(self)->toAtom(), "networkChange");
}

// ---- key equivalents

void NativeApplication_private__onKeyDownCapture(ApplicationObject* self,
                                                 coreplayer::KeyboardEventObject* event, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  requireEvent(env, reinterpret_cast<korvex::ScriptObject*>(event));
  const Atom e = reinterpret_cast<korvex::ScriptObject*>(event)->toAtom();
  if (ask(&frame, e, ids::kDisp_Event_isDefaultPrevented)) return;
  const Atom app = me(self)->toAtom();
  Atom menu = korvex::kNullObjectAtom;
  if (NativeApplication_static_get_supportsMenu(applicationClass(env), env)) {
    menu = callVirtual(&frame, ids::kDisp_NativeApplication_get_menu, app, {});
  } else {
    Atom window = callVirtual(&frame, ids::kDisp_NativeApplication_get_activeWindow, app, {});
    Atom windowClass = events::definitionOf(&frame, ids::kName_NativeWindow);
    if (!korvex::isNullOrUndefined(window) &&
        ask(&frame, windowClass, ids::kDisp_NativeWindow_static_get_supportsMenu))
      menu = callVirtual(&frame, ids::kDisp_NativeWindow_get_menu, window, {});
  }
  if (korvex::isNullOrUndefined(menu)) return;
  if (!korvex::aotToBoolean(
          &frame, callVirtual(&frame, ids::kDisp_NativeApplication_private__menuPerformKeyEquivalent, app,
                              {menu, e})))
    return;
  callVirtual(&frame, ids::kDisp_Event_preventDefault, e, {});
  callVirtual(&frame, ids::kDisp_Event_stopPropagation, e, {});
}

void NativeApplication_private__onKeyDownBubble(ApplicationObject* self,
                                                coreplayer::KeyboardEventObject* event, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  requireEvent(env, reinterpret_cast<korvex::ScriptObject*>(event));
  const Atom e = reinterpret_cast<korvex::ScriptObject*>(event)->toAtom();
  if (ask(&frame, e, ids::kDisp_Event_isDefaultPrevented)) return;
  callVirtual(&frame, ids::kDisp_NativeApplication_performKeyEquivalent, me(self)->toAtom(), {e});
}

// ---- activate

void NativeApplication_activate(ApplicationObject* self, coreplayer::WindowObject* window, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  const Atom app = me(self)->toAtom();
  if (!ask(&frame, app, ids::kDisp_NativeApplication_private__isRootPlayer)) return;
  Atom windows = callVirtual(&frame, ids::kDisp_NativeApplication_get_openedWindows, app, {});
  if (korvex::isNullOrUndefined(windows)) return;
  korvex::ArrayObject* all = objectOf(windows)->asArray();
  korvex::ArrayObject* visible = korvex::ArrayClass::of(env->toplevel())->newArray();
  for (uint32_t i = 0; i < all->getLengthProperty(); i++) {
    Atom w = all->getUintProperty(i);
    korvex::Multiname name(env->core()->findPublicNamespace(), env->core()->internStringLatin1("visible"));
    if (korvex::isNullOrUndefined(w)) korvex::aotThrowNullReference(env);
    if (korvex::aotToBoolean(&frame, korvex::aotGetProperty(&frame, &name, w))) visible->push(&w, 1);
  }
  Atom chosen = window ? reinterpret_cast<korvex::ScriptObject*>(window)->toAtom() : korvex::kNullObjectAtom;
  if (!window) {
    const uint32_t n = visible->getLengthProperty();
    chosen = n ? visible->getUintProperty(n - 1) : korvex::kNullObjectAtom;
  }
  callVirtual(&frame, ids::kDisp_NativeApplication_private__activate, app, {chosen});
}

// ---- default application and file types

void NativeApplication_private_verifyKnownExtension(ApplicationObject* self, korvex::String* extension,
                                                    MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  knownFileType(&frame, self, extension);
}

korvex::String* NativeApplication_private_getKnownExtensionName(ApplicationObject* self,
                                                                korvex::String* extension, MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return fileTypeText(&frame, self, extension, "name");
}

korvex::String* NativeApplication_private_getKnownExtensionContentType(ApplicationObject* self,
                                                                       korvex::String* extension,
                                                                       MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  return fileTypeText(&frame, self, extension, "contentType");
}

korvex::ArrayObject* NativeApplication_private_getKnownExtensionIcons(ApplicationObject* self,
                                                                      korvex::String* extension,
                                                                      MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  auto* descriptor = static_cast<korvex::XMLObject*>(objectOf(
      callVirtual(&frame, ids::kDisp_NativeApplication_get_applicationDescriptor, me(self)->toAtom(), {})));
  Atom type = knownFileType(&frame, self, extension);
  Atom icon = childrenNamed(&frame, descriptor, type, "icon");
  korvex::ArrayObject* icons = korvex::ArrayClass::of(env->toplevel())->newArray();
  for (const char* size : {"image16x16", "image32x32", "image48x48", "image128x128"}) {
    Atom path = korvex::aotToString(&frame, childrenNamed(&frame, descriptor, icon, size))->toAtom();
    icons->push(&path, 1);
  }
  return icons;
}

korvex::String* NativeApplication_getDefaultApplication(ApplicationObject* self, korvex::String* extension,
                                                        MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!defaultApplicationsServed(&frame, self)) return nullptr;
  if (!extension) korvex::aotThrowNullReference(env);
  korvex::String* lower = extension->toLowerCase();
  callVirtual(&frame, ids::kDisp_NativeApplication_private_verifyKnownExtension, me(self)->toAtom(),
              {lower->toAtom()});
  return natives::NativeApplication_private__getDefaultApplication(self, lower);
}

bool NativeApplication_isSetAsDefaultApplication(ApplicationObject* self, korvex::String* extension,
                                                 MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!defaultApplicationsServed(&frame, self)) return false;
  if (!extension) korvex::aotThrowNullReference(env);
  korvex::String* lower = extension->toLowerCase();
  const Atom app = me(self)->toAtom();
  callVirtual(&frame, ids::kDisp_NativeApplication_private_verifyKnownExtension, app, {lower->toAtom()});
  coreplayer::ApplicationClass* cls = applicationClass(env);
  korvex::String* path = korvex::aotToString(
      &frame, cls->getSlotAtom(ids::kSlot_NativeApplication_static_private__thisApplicationPath));
  if (natives::NativeApplication_static_private__hasBundleIdentifier(cls)) {
    Atom name = callVirtual(&frame, ids::kDisp_NativeApplication_private_getKnownExtensionName, app,
                            {lower->toAtom()});
    return natives::NativeApplication_private__isSetAsDefaultApplication(self, path, lower,
                                                                         korvex::aotToString(&frame, name));
  }
  korvex::String* current = natives::NativeApplication_private__getDefaultApplication(self, lower);
  Atom other = current ? current->toLowerCase()->toAtom() : korvex::kNullObjectAtom;
  return korvex::aotEquals(&frame, path->toLowerCase()->toAtom(), other);
}

namespace {

// setAsDefaultApplication and removeAsDefaultApplication: the extension's name, content type and icons
// handed to the native operation.
void applyDefaultApplication(MethodFrame* frame, ApplicationObject* self, korvex::String* lower, bool set) {
  const Atom app = me(self)->toAtom();
  const Atom ext = lower->toAtom();
  korvex::String* name = korvex::aotToString(
      frame, callVirtual(frame, ids::kDisp_NativeApplication_private_getKnownExtensionName, app, {ext}));
  korvex::String* type = korvex::aotToString(
      frame,
      callVirtual(frame, ids::kDisp_NativeApplication_private_getKnownExtensionContentType, app, {ext}));
  auto* icons =
      objectOf(callVirtual(frame, ids::kDisp_NativeApplication_private_getKnownExtensionIcons, app, {ext}))
          ->asArray();
  if (set)
    natives::NativeApplication_private__setAsDefaultApplication(self, lower, name, type, icons);
  else
    natives::NativeApplication_private__removeAsDefaultApplication(self, lower, name, type, icons);
}

}  // namespace

void NativeApplication_setAsDefaultApplication(ApplicationObject* self, korvex::String* extension,
                                               MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!defaultApplicationsServed(&frame, self)) return;
  if (!extension) korvex::aotThrowNullReference(env);
  korvex::String* lower = extension->toLowerCase();
  callVirtual(&frame, ids::kDisp_NativeApplication_private_verifyKnownExtension, me(self)->toAtom(),
              {lower->toAtom()});
  applyDefaultApplication(&frame, self, lower, true);
}

void NativeApplication_removeAsDefaultApplication(ApplicationObject* self, korvex::String* extension,
                                                  MethodEnv* env) {
  MethodFrame frame(env->core(), env);
  if (!defaultApplicationsServed(&frame, self)) return;
  if (!extension) korvex::aotThrowNullReference(env);
  korvex::String* lower = extension->toLowerCase();
  const Atom app = me(self)->toAtom();
  callVirtual(&frame, ids::kDisp_NativeApplication_private_verifyKnownExtension, app, {lower->toAtom()});
  if (!korvex::aotToBoolean(&frame,
                            callVirtual(&frame, ids::kDisp_NativeApplication_isSetAsDefaultApplication, app,
                                        {lower->toAtom()})))
    return;
  applyDefaultApplication(&frame, self, lower, false);
}

}  // namespace scripts_platform::compiled
