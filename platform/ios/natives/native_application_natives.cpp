// The natives of NativeApplication over the runtime's application object. On this platform the
// application cannot exit by itself, has no windows of its own for the script world, no menus, no start at
// login and no default-application registration; the answers say so.
#include <cmath>

#include "natives/events/event_dispatch.h"
#include "natives/events/event_hooks.h"
#include "natives/events/menu_objects.h"
#include "natives/events/view/view.h"
#include "platform/host/time_base.h"
#include "platform/ios/app/ct_utilities.h"
#include "platform/ios/player/ct_player.h"
#include "platform/ios/runtime/application_menu_host.h"
#include "platform/ios/runtime/application_object.h"
#include "platform/ios/runtime/application_runtime.h"
#include "platform/ios/runtime/application_security.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/url_access.h"
#include "scripts/platform/desktop/native_application_presence.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/binding_calls.h"
#include "vm/core/class_closure.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/aot_support.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/function_object.h"
#include "vm/lib/vm_string.h"
#include "vm/lib/xml_object.h"

namespace {

namespace ids = scripts_platform_ids;
using coreplayer::PlayerAvmCore;
using ios::ApplicationObject;

constexpr int32_t kNullPointerError = 2007;
constexpr int32_t kUnhandledError = 2044;
constexpr int32_t kApplicationSandboxOnly = 3205;

// The calling code runs in the player that is its own main player (not in a worker).
bool inMainPlayer(korvex::ScriptObject* object) {
  coreplayer::CorePlayer* player = coreplayer::playerCoreOf(object)->player();
  return player && player->isRootPlayer();
}

korvex::String* string(korvex::ScriptObject* object, const std::string& text) {
  return coreplayer::playerCoreOf(object)->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()),
                                                         static_cast<int32_t>(text.size()));
}

[[noreturn]] void throwNamed(korvex::ScriptObject* self, int32_t classIndex, int32_t code, const char* name) {
  PlayerAvmCore* core = coreplayer::playerCoreOf(self);
  core->throwErrorWithArgs(self->toplevel()->builtinClass(classIndex), code, {core->newStringUTF8Cstr(name)});
}

// SecurityError 3205 unless the calling code is of the application sandbox.
void requireApplicationSandbox(korvex::ScriptObject* self) {
  PlayerAvmCore* core = coreplayer::playerCoreOf(self);
  coreplayer::PlayerCodeContext* running = coreplayer::currentCodeContext(core);
  QZgc::GCObject* caller = running ? running->securityContext() : nullptr;
  if (coreplayer::eventHooksOf(core).security->getSandboxType(caller) == coreplayer::kSandboxApplication)
    return;
  core->throwErrorWithArgs(self->toplevel()->builtinClass(korvex::kSecurityErrorClassIndex),
                           kApplicationSandboxOnly);
}

// The application's edit command: sent to the focused object of the player's main display list as the
// command's event; the answer is whether the focused object took it. Only the root player's code may send
// one; elsewhere the answer is false and nothing happens.
bool applicationEditCommand(korvex::ScriptObject* self, const char* command) {
  return coreplayer::sendApplicationEditCommand(coreplayer::playerCoreOf(self)->player(), command);
}

ios::CTPlayer* platformPlayerOf(korvex::ScriptObject* self) {
  return dynamic_cast<ios::CTPlayer*>(coreplayer::playerCoreOf(self)->player());
}

}  // namespace

namespace scripts_platform::natives {

// ---- statics

bool NativeApplication_static_get_supportsDefaultApplication(coreplayer::ApplicationClass*) {
  return false;
}

bool NativeApplication_static_get_supportsStartAtLogin(coreplayer::ApplicationClass*) {
  return false;
}

void NativeApplication_static_private__createSingleton(coreplayer::ApplicationClass* self) {
  ios::TARRORuntime* runtime = ios::liveApplicationRuntime();
  ApplicationObject* application = runtime ? runtime->application() : nullptr;
  self->coerceAndSetSlot(ids::kSlot_NativeApplication_static_private__instance,
                         application ? application->toAtom() : korvex::kNullObjectAtom);
  if (application) application->runScriptConstructor();
}

bool NativeApplication_static_private_initSupportsMenu(coreplayer::ApplicationClass*) {
  return false;
}

bool NativeApplication_static_private_initSupportsDockIcon(coreplayer::ApplicationClass*) {
  return false;
}

bool NativeApplication_static_private_initSupportsSystemTrayIcon(coreplayer::ApplicationClass*) {
  return false;
}

korvex::String* NativeApplication_static_private_initThisApplicationPath(coreplayer::ApplicationClass* self) {
  return ios::bundlePathString(self->core());
}

bool NativeApplication_static_private__hasBundleIdentifier(coreplayer::ApplicationClass*) {
  return false;
}

// ---- the application

// The platform player never lets the application exit by itself, and there are no workers to end.
void NativeApplication_exit(ApplicationObject*, int32_t) {}

korvex::String* NativeApplication_get_runtimeVersion(ApplicationObject* self) {
  return string(self, self->runtimeVersion);
}

uint32_t NativeApplication_get_runtimePatchLevel(ApplicationObject* self) {
  return static_cast<uint32_t>(self->runtimePatchLevel);
}

korvex::String* NativeApplication_get_applicationID(ApplicationObject* self) {
  if (self->applicationID.empty()) {
    PlayerAvmCore* core = coreplayer::playerCoreOf(self);
    core->trace(
        core->formatErrorMessageWithArgs(kUnhandledError, {core->newStringUTF8Cstr("missing appId")}));
  }
  return string(self, self->applicationID);
}

korvex::String* NativeApplication_get_publisherID(ApplicationObject* self) {
  return string(self, self->publisherID);
}

korvex::XMLObject* NativeApplication_get_applicationDescriptor(ApplicationObject* self) {
  return static_cast<korvex::XMLObject*>(self->applicationDescriptor());
}

coreplayer::InteractiveIconObject* NativeApplication_get_icon(ApplicationObject* self) {
  return static_cast<coreplayer::InteractiveIconObject*>(self->icon());
}

void NativeApplication_private__activate(ApplicationObject*, coreplayer::WindowObject*) {}

korvex::String* NativeApplication_get_systemIdleMode(ApplicationObject* self) {
  requireApplicationSandbox(self);
  ios::CTPlayer* player = platformPlayerOf(self);
  return coreplayer::playerCoreOf(self)->newStringUTF8Cstr(player && player->idleMode == 1 ? "keepAwake"
                                                                                           : "normal");
}

void NativeApplication_set_systemIdleMode(ApplicationObject* self, korvex::String* mode) {
  if (!inMainPlayer(self)) return;
  requireApplicationSandbox(self);
  if (!mode) throwNamed(self, korvex::kTypeErrorClassIndex, kNullPointerError, "idleMode");
  korvex::StringUtf8Buffer text(mode);
  const std::string value(text.c_str(), static_cast<size_t>(text.length()));
  int32_t idleMode = 0;
  if (value == "keepAwake")
    idleMode = 1;
  else if (value != "normal")
    throwNamed(self, korvex::kArgumentErrorClassIndex, korvex::kInvalidEnumError, "systemIdleMode");
  if (ios::CTPlayer* player = platformPlayerOf(self)) {
    player->idleMode = idleMode;
    player->applyIdleMode();
  }
}

// Start at login is not supported here: false, and setting it does nothing.
bool NativeApplication_get_startAtLogin(ApplicationObject*) {
  return false;
}

void NativeApplication_set_startAtLogin(ApplicationObject*, bool) {}

// The platform player supports no script windows: none is active, none is listed.
coreplayer::WindowObject* NativeApplication_get_activeWindow(ApplicationObject*) {
  return nullptr;
}

korvex::ArrayObject* NativeApplication_get_openedWindows(ApplicationObject* self) {
  return korvex::ArrayClass::of(self->toplevel())->newArray();
}

int32_t NativeApplication_get_timeSinceLastUserInput(ApplicationObject*) {
  return -1;
}

int32_t NativeApplication_private__timeSinceLastMouseOrKeyboardEvent(ApplicationObject* self) {
  return static_cast<int32_t>(std::trunc(host::getUtcMilliseconds() / 1000 - self->lastInputTime));
}

bool NativeApplication_get_isCompiledAOT(ApplicationObject*) {
  return true;
}

// The menu natives go through the application's menu host.
coreplayer::MenuObject* NativeApplication_get_menu(ApplicationObject* self) {
  return coreplayer::scriptMenuFor(self->menuHost()->getMenu(), self);
}

void NativeApplication_set_menu(ApplicationObject* self, coreplayer::MenuObject* menu) {
  self->menuHost()->setMenu(menu ? menu->nativeMenu() : nullptr);
}

bool NativeApplication_performKeyEquivalent(ApplicationObject* self, coreplayer::KeyboardEventObject* event) {
  return self->menuHost()->performKeyEquivalent(event, self);
}

// The menu's own key-equivalent handler, for the menu as a whole (item index -1): anything but an explicit
// false is a yes; a handler that throws is a no.
bool NativeApplication_private__menuPerformKeyEquivalent(ApplicationObject* self,
                                                         coreplayer::MenuObject* menu,
                                                         coreplayer::KeyboardEventObject* event) {
  if (!menu) return false;
  korvex::ExceptionFrame frame(self->core(), korvex::ExceptionFrame::kHandle);
  try {
    korvex::Atom argv[3] = {
        menu->toAtom(),
        event ? reinterpret_cast<korvex::ScriptObject*>(event)->toAtom() : korvex::kNullObjectAtom,
        korvex::intToAtom(-1)};
    const korvex::Atom answer = korvex::methodEnvAt(menu->toplevel(), menu->vtable(),
                                                    ids::kDisp_NativeMenu_private_performKeyEquivalent)
                                    ->coerceEnter(2, argv);
    frame.endTry();
    return answer != korvex::kFalseAtom;
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
    return false;
  }
}

// The platform player does not handle auto-exit: the answer is true and a new value is not taken.
bool NativeApplication_get_autoExit(ApplicationObject*) {
  return true;
}

void NativeApplication_set_autoExit(ApplicationObject*, bool) {}

bool NativeApplication_get_executeInBackground(ApplicationObject* self) {
  ios::CTPlayer* player = platformPlayerOf(self);
  return player && player->backgroundTasksEnabled;
}

void NativeApplication_set_executeInBackground(ApplicationObject* self, bool value) {
  if (ios::CTPlayer* player = platformPlayerOf(self)) player->setBackgroundTasksEnabled(value);
}

korvex::String* NativeApplication_private__getDefaultApplication(ApplicationObject*, korvex::String*) {
  return nullptr;
}

bool NativeApplication_private__isSetAsDefaultApplication(ApplicationObject*, korvex::String*,
                                                          korvex::String*, korvex::String*) {
  return false;
}

void NativeApplication_private__setAsDefaultApplication(ApplicationObject*, korvex::String*, korvex::String*,
                                                        korvex::String*, korvex::ArrayObject*) {}

void NativeApplication_private__removeAsDefaultApplication(ApplicationObject*, korvex::String*,
                                                           korvex::String*, korvex::String*,
                                                           korvex::ArrayObject*) {}

void NativeApplication_private_registerClosures(ApplicationObject* self,
                                                korvex::FunctionObject* networkChange) {
  self->setNetworkClosure(networkChange);
}

bool NativeApplication_private__isRootPlayer(ApplicationObject* self) {
  return inMainPlayer(self);
}

// ---- the edit commands

bool NativeApplication_copy(ApplicationObject* self) {
  return applicationEditCommand(self, "copy");
}
bool NativeApplication_cut(ApplicationObject* self) {
  return applicationEditCommand(self, "cut");
}
bool NativeApplication_paste(ApplicationObject* self) {
  return applicationEditCommand(self, "paste");
}
bool NativeApplication_clear(ApplicationObject* self) {
  return applicationEditCommand(self, "clear");
}
bool NativeApplication_selectAll(ApplicationObject* self) {
  return applicationEditCommand(self, "selectAll");
}

}  // namespace scripts_platform::natives

// ---- the script half's listener and dispatch overrides: every invoke event is kept, and a late listener
// of one gets the kept ones on a later turn; "userIdle" listeners run the script half's presence timer

namespace scripts_platform::compiled {

void NativeApplication_addEventListener(ApplicationObject* self, korvex::String* type,
                                        korvex::FunctionObject* listener, bool useCapture, int32_t priority,
                                        bool useWeakReference, korvex::MethodEnv* env) {
  auto* function = reinterpret_cast<korvex::ScriptObject*>(listener);
  if (self->isInvokeType(type))
    self->scheduleInvokeReplay(type, function, useCapture, priority, useWeakReference);
  else if (type && type->equalsLatin1("userIdle"))
    presenceListenerAdded(self, env);
  self->addEventListener(type, function, useCapture, priority, useWeakReference);
}

void NativeApplication_removeEventListener(ApplicationObject* self, korvex::String* type,
                                           korvex::FunctionObject* listener, bool useCapture,
                                           korvex::MethodEnv* env) {
  if (type && type->equalsLatin1("userIdle")) presenceListenerRemoved(self, env);
  self->removeEventListener(type, reinterpret_cast<korvex::ScriptObject*>(listener), useCapture);
}

bool NativeApplication_dispatchEvent(ApplicationObject* self, coreplayer::EventObject* event,
                                     korvex::MethodEnv* env) {
  if (!self->inInvokeReplay()) {
    if (!event) korvex::aotThrowNullReference(env);
    if (self->isInvokeType(event->type())) self->keepInvokeEvent(event);
  }
  return EventDispatcher_dispatchEvent(self, event, env);
}

}  // namespace scripts_platform::compiled
