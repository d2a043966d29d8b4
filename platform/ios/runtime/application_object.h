// ApplicationObject: the native half of NativeApplication, the one object that stands for the running
// application. The runtime makes it through the NativeApplication class when the application's identity is
// known (`TARRORuntime::initApplicationIdentity`), the root content start fills it (descriptor, version,
// application directory), and the shell raises the application's events on it: "exiting", "suspend" and
// the invoke events. Its storage and identity answers serve the application's policy and the storage code.
//
// The invoke events are InvokeEvents (also written to the shell trace); their current directory is a File of
// the platform file system's current directory (null when no File can be made), the application directory
// stays a path. Every invoke event of the run is kept, and a listener of "invoke" or "browserInvoke" added
// late gets each of them, alone, on a later run-loop turn.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "natives/events/event_dispatcher_object.h"
#include "vm/gc/gc_member.h"

namespace korvex {
class ArrayObject;
}  // namespace korvex

namespace coreplayer {
class CorePlayer;
class EventObject;
class PlayerToplevel;
}  // namespace coreplayer

namespace ios {

class ApplicationMenuHost;

class ApplicationObject : public coreplayer::EventDispatcherObject {
 public:
  ApplicationObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~ApplicationObject() override;

  // Made through the NativeApplication class of the toplevel, its constructor not run; null when the
  // platform library has no such class.
  static ApplicationObject* create(coreplayer::PlayerToplevel* toplevel);
  // The script half's constructor (its network-change callback and its two "keyDown" listeners), run once,
  // as the calling code, when the singleton is first handed to a script; its error goes to the caller.
  void runScriptConstructor();

  // ---- the fields
  double lastInputTime = 0;  // seconds since 1970
  std::string applicationID;
  std::string publisherID;
  std::string runtimeVersion;  // four dot-separated numbers
  int32_t runtimePatchLevel = 0;
  std::string version;  // the descriptor's
  std::string applicationDirectory;
  bool autoExit = true;
  bool storeFlag = false;
  korvex::ScriptObject* applicationDescriptor() const { return descriptor_.get(); }
  void setDescriptor(korvex::ScriptObject* xml) { descriptor_ = xml; }
  korvex::ScriptObject* icon() const { return icon_.get(); }
  korvex::ScriptObject* rootContent() const { return rootContent_.get(); }
  korvex::ScriptObject* networkClosure() const { return networkClosure_.get(); }
  // The script object of the application's one window (a NativeWindow), made by the initial window's
  // start; kept here for the life of the VM core.
  coreplayer::EventDispatcherObject* mainWindow() const { return mainWindow_.get(); }
  void setMainWindow(coreplayer::EventDispatcherObject* window) { mainWindow_ = window; }
  void setNetworkClosure(korvex::ScriptObject* closure) { networkClosure_ = closure; }

  // ---- the operations the shell and other subsystems use
  // An invoke event of the arguments (null ones as null) and the reason (nullopt: the class's default);
  // true when a listener prevented its default. Written to the shell trace while the event cannot be built.
  bool dispatchInvoke(const std::vector<std::optional<std::string>>& arguments,
                      const std::optional<std::string>& reason);
  // ---- the invoke events of the run (the script half's dispatchEvent and addEventListener)
  // "invoke" and "browserInvoke".
  bool isInvokeType(korvex::String* type);
  // Appended to the run's invoke events, never trimmed.
  void keepInvokeEvent(coreplayer::EventObject* event);
  // The listener (just added for `type`) gets each invoke event kept so far on a later run-loop turn,
  // through a private dispatcher whose target is this object, so no other listener gets them again. A
  // listener's error ends that replay and is reported as uncaught.
  void scheduleInvokeReplay(korvex::String* type, korvex::ScriptObject* listener, bool useCapture,
                            int32_t priority, bool useWeakReference);
  // True while a kept event is replayed: it is not kept a second time.
  bool inInvokeReplay() const { return inInvokeReplay_; }

  // A plain "exiting" event, cancelable; true when a listener prevented its default.
  bool dispatchExiting();
  // A plain "suspend" event, neither bubbling nor cancelable.
  void dispatchSuspend();
  // The device's network changed: the network closure that the script half registered is called with no
  // arguments, as the code that made this object (NativeApplication turns a burst of them into one
  // "networkChange" event, 2 s after the last). An error it raises is reported as uncaught for this object.
  void notifyNetworkChange();
  // The root movie's content is there: stored, and once per application the invoke hook runs (the launch
  // invoke event of the platform player).
  void rootContentLoaded(korvex::ScriptObject* root);
  bool rootLoaded() const { return rootLoaded_; }
  std::function<void()> invokeHook;

  // <application storage root>/<app id>[.<publisher id>]/Local Store, the storage root being the player's
  // file system's application support directory; computed once it can be, empty until then.
  const std::string& localStorePath(coreplayer::CorePlayer* player);
  // "#appid/", followed by the application id when the running content's compatibility flags have bit 34.
  const std::string& applicationScope();

  // The host of the application's menu, made on first use with the player as its owner.
  ApplicationMenuHost* menuHost();

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;
  // The first "networkChange" listener starts the player's network change monitor.
  void onListenerAdded(korvex::String* type) override;

 private:
  QZgc::RCMember<korvex::ScriptObject> descriptor_;
  QZgc::RCMember<korvex::ScriptObject> icon_;
  QZgc::RCMember<korvex::ScriptObject> rootContent_;
  QZgc::RCMember<korvex::ScriptObject> networkClosure_;
  void runInvokeReplay(korvex::ScriptObject* replay);

  QZgc::RCMember<coreplayer::EventDispatcherObject> mainWindow_;
  QZgc::GCMember<ApplicationMenuHost> menuHost_;
  QZgc::RCMember<korvex::ScriptObject> keptInvokes_;     // an Array of the run's invoke events
  QZgc::RCMember<korvex::ScriptObject> pendingReplays_;  // an Array of the replays waiting for their turn
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool inInvokeReplay_ = false;
  bool rootLoaded_ = false;
  bool constructed_ = false;
  std::string localStorePath_;
  std::optional<std::string> applicationScope_;
};

}  // namespace ios
