// What the script host needs of the platform library's natives (event dispatch, display objects, frame
// scripts, security contexts). Those natives arrive with the platform classes; until then the core's
// default hooks answer as a player without listeners, frame scripts or security contexts would, and a
// test or a later library installs its own (`PlayerAvmCore::setScriptHooks`).
#pragma once

#include <cstdint>
#include <string>

#include "vm/core/atom.h"

namespace QZgc {
class GCObject;
}  // namespace QZgc

namespace korvex {
class ScriptObject;
class String;
class Toplevel;
}  // namespace korvex

namespace coreplayer {

class PlayerAvmCore;
class ScriptPlayer;
class SObject;

// One event of a broadcast: a plain event of `type` unless `kind` says otherwise.
struct BroadcastEvent {
  enum Kind { kPlain, kThrottle, kFullScreen };
  Kind kind = kPlain;
  korvex::String* type = nullptr;
  korvex::ScriptObject* target = nullptr;  // null: the dispatcher's own target
  korvex::String* state = nullptr;         // throttle
  double frameRate = 0;                    // throttle
  bool fullScreen = false;
  bool interactive = false;
};

class ScriptHooks {
 public:
  virtual ~ScriptHooks() = default;
  // ---- events
  // Whether the player may dispatch events now and the dispatcher listens for the type.
  virtual bool mayDispatch(korvex::ScriptObject* dispatcher, korvex::String* type) { return false; }
  // Dispatches the event from the dispatcher (at target); a listener's script exception propagates.
  virtual void dispatch(korvex::ScriptObject* dispatcher, const BroadcastEvent& event) {}
  // The "added" (bubbling) and, for a live display object on a stage, "addedToStage" events of a newly
  // constructed timeline object, after its broadcast listeners were registered with the stage.
  virtual void dispatchAdded(korvex::ScriptObject* object) {}
  // An UncaughtErrorEvent along the movie's loader chain for an error of code of the security context
  // (running in the toplevel); true when a listener prevented its default.
  virtual bool dispatchUncaughtError(korvex::Toplevel* toplevel, ScriptPlayer* movie,
                                     QZgc::GCObject* securityContext, korvex::Atom error) {
    return false;
  }
  // ---- text fields
  // A bubbling TextEvent of `type` ("textInput" cancelable, "link" not) carrying `text` at the display
  // object of a text field's node; false when a listener prevented its default (a typed text is not stored
  // then). True for a node without a display object.
  virtual bool dispatchTextEvent(SObject* node, korvex::String* type, korvex::String* text, bool cancelable) {
    return true;
  }
  // One of the events of a text field ("change", "scroll", "textInteractionModeChange") at the display
  // object of `node`, built only when a listener is there; and whether one listens for `type`.
  virtual void dispatchTextFieldEvent(SObject* node, const char* type) {}
  virtual bool textFieldListens(SObject* node, const char* type) { return false; }
  // ---- display objects
  // A display object that is still bound to a live node.
  virtual bool isLiveDisplayObject(korvex::ScriptObject* object) { return false; }
  // The frame script of a clip for a frame of its timeline (0-based), and running it with the frame jump
  // it asked for.
  virtual bool hasFrameScript(korvex::ScriptObject* object, int32_t frame) { return false; }
  virtual void runFrameScript(korvex::ScriptObject* object, int32_t frame) {}
  // The playing mark a display object's constructor may set.
  virtual bool isMarkedPlaying(korvex::ScriptObject* object) { return false; }
  // A FrameLabel object's frame number (1-based in its scene), its scene's offset and its clip's node.
  virtual bool frameLabelInfo(korvex::ScriptObject* label, int32_t* frame, int32_t* sceneOffset,
                              SObject** clip) {
    return false;
  }
  // The movie whose root node got its script object in the last pass: its Loader (or LoaderInfo) learns
  // that the content is ready.
  virtual void movieContentReady(ScriptPlayer* movie, korvex::ScriptObject* root) {}
  // The collector is about to sweep: the legacy-movie objects of the core's list that it did not mark let
  // go of their nodes, and with the core closing every one learns of it.
  virtual void tearDownLegacyMovies(PlayerAvmCore* core, bool coreClosing) {}
  // The idle pass's availability events of a stage (a listener for them was added since the last pass).
  virtual void updateStageAvailability(korvex::ScriptObject* stage) {}
  // The window recomputed the stage's view (resize, orientation, scale): the stage's children that follow
  // the stage view hear of it.
  virtual void stageViewChanged(korvex::ScriptObject* stage) {}
  // ---- security contexts
  virtual QZgc::GCObject* securityContextOf(ScriptPlayer* movie) { return nullptr; }
  virtual QZgc::GCObject* securityContextOfObject(korvex::ScriptObject* object) { return nullptr; }
  virtual ScriptPlayer* movieOfSecurityContext(QZgc::GCObject* context) { return nullptr; }
  // The movie a display object belongs to (its node's timeline's root movie); null for other objects.
  virtual ScriptPlayer* movieOfObject(korvex::ScriptObject* object) { return nullptr; }
  // The security domain whose script toplevel a security context's code runs in (its exact domain); null
  // when it has none, and every movie then shares the core's toplevel. The domain keeps its toplevel.
  virtual QZgc::GCObject* scriptDomainOf(QZgc::GCObject* context) { return nullptr; }
  virtual QZgc::GCObject* toplevelOfDomain(QZgc::GCObject* domain) { return nullptr; }
  virtual void setToplevelOfDomain(QZgc::GCObject* domain, QZgc::GCObject* toplevel) {}
  // checkDomainAccess: may code of `from` access content of `to`.
  virtual bool mayAccess(QZgc::GCObject* from, QZgc::GCObject* to) { return from == to; }
  virtual std::string urlOf(QZgc::GCObject* context) { return std::string(); }
  // ---- the player's script-error display (a debugger attached)
  virtual void showScriptError(const std::string& text) {}
};

}  // namespace coreplayer
