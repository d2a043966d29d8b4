// LoaderInfoObject: the native half of LoaderInfo, which describes one loaded movie or image (its URLs, byte
// counts, SWF header facts, content type, parameters, the security relations of loader and content, the
// sandbox bridges) and on which a Loader's load events are dispatched. Scripts never construct one: each
// Loader makes its own, and the player one for a movie without a Loader (the root's `loaderInfo`). The movie
// is held through its counted handle, so a destroyed movie leaves the LoaderInfo with the content alone.
// Header-only members: the platform library's tables size it in every executable.
#pragma once

#include <cstdint>

#include "natives/display/application_domain_object.h"
#include "natives/events/event_dispatcher_object.h"
#include "vm/core/class_closure.h"
#include "vm/gc/gc_member.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

class PlayerToplevel;
class ScriptPlayer;
struct ScriptPlayerHandle;

class LoaderInfoObject : public EventDispatcherObject {
 public:
  LoaderInfoObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
      : EventDispatcherObject(vtable, delegate) {}
  ~LoaderInfoObject() override;

  // A new LoaderInfo of the toplevel's class with its `sharedEvents` dispatcher.
  static LoaderInfoObject* create(PlayerToplevel* toplevel);

  // Stores the movie (its handle's count raised), the Loader, the content, the domain; clears the
  // uncaught-error object, both bridges and the bytes; with `loaded` the properties are filled at once.
  void bind(ScriptPlayerHandle* handle, korvex::ScriptObject* loader, korvex::ScriptObject* content,
            ApplicationDomainObject* domain, bool loaded);
  // Before a new load: everything the load fills is cleared; the Loader, the shared and uncaught-error
  // dispatchers, the parent's bridge and both bridge contexts stay.
  void reset();
  void setMovieHandle(ScriptPlayerHandle* handle);
  // The init step: marks the content loaded; with a movie, fills the properties and dispatches "init".
  void init();
  // "ioError" with the id (the movie loader's report for a movie without a Loader).
  void dispatchLoadFailed(int32_t errorId);
  // The live movie described; a destroyed one is let go, its content kept (taken from the Loader).
  ScriptPlayer* movie();
  // The properties of the movie's content kind (SWF header facts, or an image's size and type).
  void fillProperties();

  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

  ScriptPlayerHandle* movieHandle = nullptr;
  QZgc::RCMember<korvex::ScriptObject> loader;
  QZgc::RCMember<korvex::ScriptObject> content;
  QZgc::RCMember<ApplicationDomainObject> applicationDomain;
  double width = 0;
  double height = 0;
  int32_t swfVersion = 0;
  int32_t actionScriptVersion = 0;
  QZgc::RCMember<korvex::ScriptObject> parameters;
  double frameRate = 0;
  QZgc::RCMember<korvex::String> contentType;
  QZgc::RCMember<korvex::ScriptObject> sharedEvents;
  QZgc::RCMember<korvex::ScriptObject> uncaughtErrorEvents;
  QZgc::RCMember<korvex::ScriptObject> contextParameters;
  QZgc::RCMember<korvex::ScriptObject> parentSandboxBridge;
  QZgc::GCMember<QZgc::GCObject> parentBridgeContext;
  QZgc::RCMember<korvex::ScriptObject> childSandboxBridge;
  QZgc::GCMember<QZgc::GCObject> childBridgeContext;
  QZgc::RCMember<korvex::ScriptObject> bytesCache;
  uint8_t loaded = 0;
  uint8_t isSwf = 0;
};

class LoaderInfoClass : public korvex::ClassClosure {
 public:
  explicit LoaderInfoClass(korvex::VTable* cvtable) : korvex::ClassClosure(cvtable) {}
};

}  // namespace coreplayer
