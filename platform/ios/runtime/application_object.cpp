#include "platform/ios/runtime/application_object.h"

#include "natives/events/event_dispatch.h"
#include "platform/host/files/file_manager.h"
#include "platform/ios/app/launch_arguments.h"
#include "platform/ios/app/shell_trace.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_constant_strings.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"

namespace ios {

namespace {

// The content bit that puts the application id into the scope string.
constexpr int kScopeWithIdBit = 34;

}  // namespace

ApplicationObject::ApplicationObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

ApplicationObject::~ApplicationObject() {
  descriptor_ = nullptr;
  icon_ = nullptr;
  rootContent_ = nullptr;
  networkClosure_ = nullptr;
}

ApplicationObject* ApplicationObject::create(coreplayer::PlayerToplevel* toplevel) {
  korvex::ClassClosure* cls =
      toplevel ? toplevel->platformClass(scripts_platform_ids::kClass_NativeApplication) : nullptr;
  if (!cls) return nullptr;
  return korvex::ScriptObject::createOf<ApplicationObject>(cls->ivtable(), cls->prototypePtr());
}

bool ApplicationObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  descriptor_.trace(gc);
  icon_.trace(gc);
  rootContent_.trace(gc);
  networkClosure_.trace(gc);
  return false;
}

bool ApplicationObject::dispatchInvoke(const std::vector<std::optional<std::string>>& arguments,
                                       const std::optional<std::string>& reason) {
  InvokeArguments invoke;
  invoke.reason = reason ? *reason : "standard";
  invoke.strings = arguments;
  ShellTrace::line(invokeTraceLine(invoke));
  return false;
}

bool ApplicationObject::dispatchExiting() {
  auto* core = static_cast<coreplayer::PlayerAvmCore*>(this->core());
  return coreplayer::dispatchSimpleEvent(this, core->constantString(coreplayer::kConstExiting), false, true);
}

void ApplicationObject::dispatchSuspend() {
  auto* core = static_cast<coreplayer::PlayerAvmCore*>(this->core());
  coreplayer::dispatchSimpleEvent(this, core->constantString(coreplayer::kConstSuspend), false, false);
}

void ApplicationObject::notifyNetworkChange() {
  korvex::ScriptObject* closure = networkClosure_.get();
  if (!closure) return;
  auto* core = static_cast<coreplayer::PlayerAvmCore*>(this->core());
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kReportUncaught);
  try {
    korvex::Atom argv[1] = {korvex::kNullObjectAtom};
    closure->call(0, argv);
    frame.endTry();
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    core->reportUncaughtExceptionFrom(thrown.exception, this);
  }
}

void ApplicationObject::rootContentLoaded(korvex::ScriptObject* root) {
  if (root) rootContent_ = root;
  if (rootLoaded_) return;
  rootLoaded_ = true;
  if (invokeHook) invokeHook();
}

const std::string& ApplicationObject::localStorePath(coreplayer::CorePlayer* player) {
  if (!localStorePath_.empty()) return localStorePath_;
  std::string root;
  host::CTFileManager* files = player ? player->fileManager() : nullptr;
  if (!files || !files->getApplicationSupportDirectory(&root)) return localStorePath_;
  std::string name = applicationID;
  if (!publisherID.empty()) name += "." + publisherID;
  localStorePath_ = root + "/" + name + "/Local Store";
  return localStorePath_;
}

const std::string& ApplicationObject::applicationScope() {
  if (applicationScope_) return *applicationScope_;
  coreplayer::PlayerCodeContext* running = coreplayer::currentCodeContext(core());
  const bool withId = running && running->compatibilityFlags().has(kScopeWithIdBit);
  applicationScope_ = withId ? "#appid/" + applicationID : std::string("#appid/");
  return *applicationScope_;
}

}  // namespace ios
