// EventHooks: the event natives' answers to what the core player asks of the platform library (may it
// dispatch, dispatch a broadcast, deliver an uncaught error, may one security context access another), and
// the narrow seams through which dispatch reaches what later natives complete: the security service, the
// display objects of a propagation chain, the loader levels of an uncaught error and the media promises of
// media events. One instance serves every core; a test installs its own with fakes in the seams.
#pragma once

#include "net/security/security_access.h"
#include "player/core/avm/script_hooks.h"

namespace korvex {
class ClassClosure;
class ScriptObject;
class String;
class Toplevel;
}  // namespace korvex

namespace coreplayer {

class EventDispatcherObject;
class PlayerAvmCore;
class SObject;

// What dispatch needs of display objects and their nodes until the display natives exist. The defaults
// answer as a player without display objects would.
class DisplayPath {
 public:
  virtual ~DisplayPath() = default;
  // Whether an object is a DisplayObject (an instance of the script class).
  virtual bool isDisplayObject(korvex::ScriptObject* object);
  // The display-list node of a DisplayObject; null for anything that is not a display object.
  virtual SObject* nodeOf(korvex::ScriptObject* object) { return nullptr; }
  // A node's parent link and bound script object.
  virtual SObject* parentOf(SObject* node);
  virtual korvex::ScriptObject* scriptObjectOf(SObject* node);
  // The flag that ends propagation at the implementation sprites of stage text and stage web views.
  virtual bool hasPropagationBoundary(korvex::ScriptObject* displayObject) { return false; }
  // The getter `stage` of a display object, and the root node of that stage's window.
  virtual korvex::ScriptObject* stageOf(korvex::ScriptObject* displayObject) { return nullptr; }
  virtual SObject* windowRootOf(korvex::ScriptObject* stage) { return nullptr; }
  // The native application object, which sees keyboard events first and last; null when there is none.
  virtual EventDispatcherObject* applicationObject(PlayerAvmCore* core) { return nullptr; }
};

// What the uncaught-error path needs of movies, loaders and loader information until their natives exist.
// Null answers shorten the path.
class LoaderPath {
 public:
  virtual ~LoaderPath() = default;
  // The LoaderInfo of a movie's root display object (getter `loaderInfo`) and that root's security context.
  virtual korvex::ScriptObject* rootLoaderInfo(ScriptPlayer* movie) { return nullptr; }
  virtual QZgc::GCObject* rootSecurityContext(ScriptPlayer* movie) { return nullptr; }
  // A LoaderInfo's Loader, and a Loader's security context.
  virtual korvex::ScriptObject* loaderOf(korvex::ScriptObject* loaderInfo) { return nullptr; }
  virtual QZgc::GCObject* securityContextOf(korvex::ScriptObject* loader) { return nullptr; }
  // The movie that contains a loader's display node (the first root of a loaded movie above it), or null.
  virtual ScriptPlayer* movieContaining(korvex::ScriptObject* loader) { return nullptr; }
  // The `uncaughtErrorEvents` object of a LoaderInfo or a Loader.
  virtual korvex::ScriptObject* uncaughtErrorEventsOf(korvex::ScriptObject* loaderOrInfo) { return nullptr; }
};

// What the media event builders need of a MediaPromise: a new one (the class refuses script construction,
// so only its natives can make one) and the setters of its four members. The defaults make no promise and
// store nothing.
class MediaPromiseSetters {
 public:
  virtual ~MediaPromiseSetters() = default;
  virtual korvex::ScriptObject* newPromise(korvex::ClassClosure* promiseClass) { return nullptr; }
  virtual void setUri(korvex::ScriptObject* promise, korvex::String* uri) {}
  virtual void setMediaType(korvex::ScriptObject* promise, korvex::String* mediaType) {}
  virtual void setRelativePath(korvex::ScriptObject* promise, korvex::String* relativePath) {}
  virtual void setMediaStream(korvex::ScriptObject* promise, korvex::ScriptObject* mediaStream) {}
};

class EventHooks : public ScriptHooks {
 public:
  EventHooks();

  // ---- ScriptHooks
  // canDispatchEvents and a listener on the path (the access filter off).
  bool mayDispatch(korvex::ScriptObject* dispatcher, korvex::String* type) override;
  // broadcastEvent, or broadcastThrottleEvent for a throttle event.
  void dispatch(korvex::ScriptObject* dispatcher, const BroadcastEvent& event) override;
  // The UncaughtErrorEvent along the movie's loader levels; true when a listener prevented its default.
  bool dispatchUncaughtError(korvex::Toplevel* toplevel, ScriptPlayer* movie, QZgc::GCObject* securityContext,
                             korvex::Atom error) override;
  bool dispatchTextEvent(SObject* node, korvex::String* type, korvex::String* text, bool cancelable) override;
  void dispatchTextFieldEvent(SObject* node, const char* type) override;
  bool textFieldListens(SObject* node, const char* type) override;
  bool mayAccess(QZgc::GCObject* from, QZgc::GCObject* to) override {
    return security->checkDomainAccess(from, to, false);
  }
  // The context admission gave the movie (its code runs in it), and a context's URL.
  QZgc::GCObject* securityContextOf(ScriptPlayer* movie) override;
  std::string urlOf(QZgc::GCObject* context) override;
  // A context's exact domain, which keeps the toplevel its code runs in.
  QZgc::GCObject* scriptDomainOf(QZgc::GCObject* context) override;
  QZgc::GCObject* toplevelOfDomain(QZgc::GCObject* domain) override;
  void setToplevelOfDomain(QZgc::GCObject* domain, QZgc::GCObject* toplevel) override;

  // ---- the seams (never null; the defaults are owned here)
  SecurityAccess* security;
  DisplayPath* display;
  LoaderPath* loaders;
  MediaPromiseSetters* media;

 private:
  SecurityAccess defaultSecurity_;
  DisplayPath defaultDisplay_;
  LoaderPath defaultLoaders_;
  MediaPromiseSetters defaultMedia_;
};

// The event natives' hooks of a core: the installed EventHooks, or the shared default when the core runs
// with other hooks (a test of the core alone).
EventHooks& eventHooksOf(PlayerAvmCore* core);
// Installs the hooks on the core (the shared default when none is given).
void installEventHooks(PlayerAvmCore* core, EventHooks* hooks = nullptr);

// Defined by the display natives when they are linked: their hooks, which are then the shared default
// (with the real display path), and what they install on a core's player (the bridge of its nodes).
[[gnu::weak]] EventHooks* displayEventHooks();
[[gnu::weak]] void installDisplayNatives(PlayerAvmCore* core);
// Defined by the media natives when they are linked: the setters every EventHooks fills promises with.
[[gnu::weak]] MediaPromiseSetters* mediaPromiseSetters();

}  // namespace coreplayer
