#include "platform/ios/runtime/application_object.h"

#include <string_view>

#include "natives/events/event_dispatch.h"
#include "net/security/network_monitor.h"
#include "platform/host/files/file_manager.h"
#include "platform/host/runloop/run_loop.h"
#include "platform/ios/app/launch_arguments.h"
#include "platform/ios/app/shell_trace.h"
#include "platform/ios/runtime/application_menu_host.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_constant_strings.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "scripts/platform/events/dispatch_event.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/class_closure.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/lib/array_class.h"
#include "vm/lib/array_object.h"
#include "vm/lib/vm_string.h"

namespace ios {

namespace {

// The content bit that puts the application id into the scope string.
constexpr int kScopeWithIdBit = 34;

// A waiting replay: an Array of the type, the listener, its phase, priority and weak flag, and the invoke
// events kept when it was asked for.
enum ReplayField : int32_t {
  kReplayType,
  kReplayListener,
  kReplayCapture,
  kReplayPriority,
  kReplayWeak,
  kReplayEvents
};

korvex::ArrayObject* invokeArrayOf(korvex::ScriptObject* object) {
  return static_cast<korvex::ArrayObject*>(object);
}

korvex::ArrayObject* newInvokeArray(korvex::ScriptObject* owner) {
  return korvex::ArrayClass::of(owner->toplevel())->newArray();
}

}  // namespace

ApplicationObject::ApplicationObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

ApplicationObject::~ApplicationObject() {
  descriptor_ = nullptr;
  icon_ = nullptr;
  rootContent_ = nullptr;
  networkClosure_ = nullptr;
  mainWindow_ = nullptr;
  keptInvokes_ = nullptr;
  pendingReplays_ = nullptr;
  *alive_ = false;
}

ApplicationObject* ApplicationObject::create(coreplayer::PlayerToplevel* toplevel) {
  korvex::ClassClosure* cls =
      toplevel ? toplevel->platformClass(scripts_platform_ids::kClass_NativeApplication) : nullptr;
  if (!cls) return nullptr;
  return korvex::ScriptObject::createOf<ApplicationObject>(cls->ivtable(), cls->prototypePtr());
}

void ApplicationObject::runScriptConstructor() {
  if (constructed_) return;
  constructed_ = true;
  korvex::Atom argv[1] = {toAtom()};
  vtable()->init()->coerceEnter(0, argv);
}

bool ApplicationObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  descriptor_.trace(gc);
  icon_.trace(gc);
  rootContent_.trace(gc);
  networkClosure_.trace(gc);
  mainWindow_.trace(gc);
  keptInvokes_.trace(gc);
  pendingReplays_.trace(gc);
  menuHost_.trace(gc);
  return false;
}

ApplicationMenuHost* ApplicationObject::menuHost() {
  if (!menuHost_)
    menuHost_ = CTApplicationMenuHost::create(static_cast<coreplayer::PlayerAvmCore*>(core())->player());
  return menuHost_;
}

namespace {

// A File of the platform file system's current directory; null when there is none or no File can be made
// (a program without the file natives, content without the file privilege).
korvex::Atom currentDirectoryFile(coreplayer::PlayerAvmCore* core, coreplayer::PlayerToplevel* toplevel) {
  host::CTFileManager* files = core->player()->fileManager();
  std::string path;
  if (!files || !files->getCurrentDirectory(&path) || path.empty()) return korvex::kNullObjectAtom;
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    korvex::ClassClosure* cls = toplevel->platformClass(scripts_platform_ids::kClass_File);
    korvex::Atom argv[2] = {
        cls->toAtom(),
        core->newStringUTF8(reinterpret_cast<const uint8_t*>(path.data()), int32_t(path.size()))->toAtom()};
    korvex::Atom file = cls->construct(1, argv);
    frame.endTry();
    return file;
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
    return korvex::kNullObjectAtom;
  }
}

}  // namespace

bool ApplicationObject::dispatchInvoke(const std::vector<std::optional<std::string>>& arguments,
                                       const std::optional<std::string>& reason) {
  InvokeArguments invoke;
  invoke.reason = reason ? *reason : "standard";
  invoke.strings = arguments;
  ShellTrace::line(invokeTraceLine(invoke));

  auto* core = static_cast<coreplayer::PlayerAvmCore*>(this->core());
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(this->toplevel());
  auto text = [core](const std::string& value) {
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(value.data()),
                               static_cast<int32_t>(value.size()));
  };
  bool prevented = false;
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kReportUncaught);
  try {
    korvex::ArrayObject* argv = newInvokeArray(this);
    for (const std::optional<std::string>& argument : arguments)
      argv->push(argument ? text(*argument)->toAtom() : korvex::kNullObjectAtom);
    korvex::Atom args[6] = {core->internStringLatin1("invoke")->toAtom(),
                            korvex::kFalseAtom,
                            korvex::kFalseAtom,
                            currentDirectoryFile(core, toplevel),
                            argv->toAtom(),
                            reason ? text(*reason)->toAtom() : korvex::kNullObjectAtom};
    if (coreplayer::EventObject* event = coreplayer::constructEvent(
            toplevel, scripts_platform_ids::kClass_InvokeEvent, reason ? 6 : 5, args))
      prevented = !scripts_platform::events::dispatchEvent(this, event);
    frame.endTry();
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    core->reportUncaughtExceptionFrom(thrown.exception, this);
    prevented = false;
  }
  return prevented;
}

bool ApplicationObject::isInvokeType(korvex::String* type) {
  if (!type) return false;
  korvex::AvmCore* core = this->core();
  type = core->internString(type);
  return type == core->internStringLatin1("invoke") || type == core->internStringLatin1("browserInvoke");
}

void ApplicationObject::keepInvokeEvent(coreplayer::EventObject* event) {
  if (!event) return;
  if (!keptInvokes_) keptInvokes_ = newInvokeArray(this);
  invokeArrayOf(keptInvokes_.get())->push(event->toAtom());
}

void ApplicationObject::scheduleInvokeReplay(korvex::String* type, korvex::ScriptObject* listener,
                                             bool useCapture, int32_t priority, bool useWeakReference) {
  if (!listener) return;
  korvex::ArrayObject* events = newInvokeArray(this);
  if (keptInvokes_) {
    korvex::ArrayObject* kept = invokeArrayOf(keptInvokes_.get());
    for (uint32_t i = 0; i < kept->getLength(); i++)
      events->push(kept->getIntProperty(static_cast<int32_t>(i)));
  }
  korvex::ArrayObject* replay = newInvokeArray(this);
  korvex::Atom fields[] = {type->toAtom(),
                           listener->toAtom(),
                           useCapture ? korvex::kTrueAtom : korvex::kFalseAtom,
                           korvex::AvmCore::intToAtom(priority),
                           useWeakReference ? korvex::kTrueAtom : korvex::kFalseAtom,
                           events->toAtom()};
  replay->push(fields, static_cast<int32_t>(std::size(fields)));
  if (!pendingReplays_) pendingReplays_ = newInvokeArray(this);
  invokeArrayOf(pendingReplays_.get())->push(replay->toAtom());

  // The object lives as long as the VM core; a turn that comes after it is gone does nothing.
  std::weak_ptr<bool> alive = alive_;
  host::RunLoop::current().post([this, alive, replay] {
    std::shared_ptr<bool> live = alive.lock();
    if (!live || !*live) return;
    coreplayer::CorePlayer* player = static_cast<coreplayer::PlayerAvmCore*>(core())->player();
    if (!player) return;
    player->enter([&] { runInvokeReplay(replay); });
  });
}

void ApplicationObject::runInvokeReplay(korvex::ScriptObject* replayObject) {
  korvex::ArrayObject* pending = invokeArrayOf(pendingReplays_.get());
  if (!pending) return;
  korvex::ArrayObject* replay = invokeArrayOf(replayObject);
  // Leaves the waiting list first, so the replay stays reachable only from this frame.
  for (uint32_t i = 0; i < pending->getLength(); i++) {
    if (pending->getIntProperty(static_cast<int32_t>(i)) == replay->toAtom()) {
      pending->removeAt(static_cast<int32_t>(i));
      break;
    }
  }
  auto* core = static_cast<coreplayer::PlayerAvmCore*>(this->core());
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(this->toplevel());
  korvex::ClassClosure* dispatcherClass =
      toplevel->platformClass(scripts_platform_ids::kClass_EventDispatcher);
  if (!dispatcherClass) return;
  auto* type = reinterpret_cast<korvex::String*>(korvex::atomPointer(replay->getIntProperty(kReplayType)));
  korvex::ScriptObject* listener = coreplayer::objectOfAtom(replay->getIntProperty(kReplayListener));
  const bool useCapture = replay->getIntProperty(kReplayCapture) == korvex::kTrueAtom;
  const auto priority = static_cast<int32_t>(korvex::atomInteger(replay->getIntProperty(kReplayPriority)));
  const bool weak = replay->getIntProperty(kReplayWeak) == korvex::kTrueAtom;
  korvex::ArrayObject* events =
      invokeArrayOf(coreplayer::objectOfAtom(replay->getIntProperty(kReplayEvents)));
  // The replay runs as the code that made this object, else as the toplevel's first movie.
  korvex::CodeContext* code = getCreatorCodeContext() ? getCreatorCodeContext() : toplevel->codeContext();
  if (!code) return;
  korvex::MethodFrame codeFrame(core, code);
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kReportUncaught);
  try {
    korvex::Atom argv[2] = {dispatcherClass->toAtom(), toAtom()};
    auto* privateDispatcher = static_cast<coreplayer::EventDispatcherObject*>(
        coreplayer::objectOfAtom(dispatcherClass->construct(1, argv)));
    privateDispatcher->addEventListener(type, listener, useCapture, priority, weak);
    for (uint32_t i = 0; events && i < events->getLength(); i++) {
      auto* event = static_cast<coreplayer::EventObject*>(
          coreplayer::objectOfAtom(events->getIntProperty(static_cast<int32_t>(i))));
      inInvokeReplay_ = true;
      try {
        scripts_platform::events::dispatchEvent(privateDispatcher, event);
      } catch (...) {
        inInvokeReplay_ = false;
        throw;
      }
      inInvokeReplay_ = false;
    }
    privateDispatcher->removeEventListener(type, listener, useCapture);
    frame.endTry();
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    core->reportUncaughtExceptionFrom(thrown.exception, this);
  }
}

bool ApplicationObject::dispatchExiting() {
  auto* core = static_cast<coreplayer::PlayerAvmCore*>(this->core());
  return coreplayer::dispatchSimpleEvent(this, core->constantString(coreplayer::kConstExiting), false, true);
}

void ApplicationObject::dispatchSuspend() {
  auto* core = static_cast<coreplayer::PlayerAvmCore*>(this->core());
  coreplayer::dispatchSimpleEvent(this, core->constantString(coreplayer::kConstSuspend), false, false);
}

void ApplicationObject::onListenerAdded(korvex::String* type) {
  if (!type || type->length() != 13) return;
  korvex::StringUtf8Buffer name(type);
  if (std::string_view(name.c_str(), size_t(name.length())) != "networkChange") return;
  coreplayer::CorePlayer* player = static_cast<coreplayer::PlayerAvmCore*>(core())->player();
  if (auto* monitor = player ? dynamic_cast<coreplayer::NetworkMonitor*>(player->netMonitor.get()) : nullptr)
    monitor->startOnce();
}

void ApplicationObject::notifyNetworkChange() {
  korvex::ScriptObject* closure = networkClosure_.get();
  if (!closure) return;
  auto* core = static_cast<coreplayer::PlayerAvmCore*>(this->core());
  // It runs as the code that made this object, else as the toplevel's first movie (its timer needs one).
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(this->toplevel());
  korvex::CodeContext* code = getCreatorCodeContext() ? getCreatorCodeContext() : toplevel->codeContext();
  if (!code) return;
  korvex::MethodFrame codeFrame(core, code);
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
