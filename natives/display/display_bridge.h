// The display natives' side of the seams that the display list and the event natives leave open: the
// bridge through which nodes ask about their script display objects (node_host.h), the display half of the
// event natives' path (event_hooks.h's DisplayPath) and the script hooks that answer for display objects
// (their security contexts, whether they are live, the events of a new timeline object). One instance of
// each serves every player; installDisplayNatives puts them in place on a core and its player.
#pragma once

#include "natives/events/event_hooks.h"
#include "player/movie/node/node_host.h"
#include "player/movie/node/script_button_view.h"

namespace coreplayer {

class DisplayObject;

class DisplayBridge : public DisplayObjectBridge, public ScriptButtonView {
 public:
  // A SimpleButton's shown state node and its four state objects' nodes; showing a state.
  SObject* buttonCurrentState(QZgc::RCObject* object) override;
  void buttonStates(QZgc::RCObject* object, SObject* out[4]) override;
  void showButtonState(QZgc::RCObject* button, int32_t state) override;
  void setNodeLink(QZgc::RCObject* object, SObject* node) override;
  bool hasBoundaryFlag(QZgc::RCObject* object) override;
  bool isSpriteInButtonMode(QZgc::RCObject* object) override;
  bool mouseEnabled(QZgc::RCObject* object) override;
  bool mouseChildren(QZgc::RCObject* object) override;
  bool isSimpleButton(QZgc::RCObject* object) override;
  SObject* spriteHitArea(QZgc::RCObject* object) override;
  // The touch and gesture listener counts.
  void listenerCounts(QZgc::RCObject* object, int64_t* first, int64_t* second) override;
  void detachMatrix3D(QZgc::RCObject* matrix3D) override;
  bool mayAccessContent(QZgc::RCObject* reader, QZgc::RCObject* target) override;
};

class DisplayObjectPath : public DisplayPath {
 public:
  SObject* nodeOf(korvex::ScriptObject* object) override;
  bool hasPropagationBoundary(korvex::ScriptObject* displayObject) override;
  korvex::ScriptObject* stageOf(korvex::ScriptObject* displayObject) override;
  SObject* windowRootOf(korvex::ScriptObject* stage) override;
};

// The loader levels of an uncaught error: the LoaderInfo of a movie's root, the Loader that loaded it and
// the movie that holds that Loader, with their security contexts and uncaught-error objects
// (loader_path.cpp).
class DisplayLoaderPath : public LoaderPath {
 public:
  korvex::ScriptObject* rootLoaderInfo(ScriptPlayer* movie) override;
  QZgc::GCObject* rootSecurityContext(ScriptPlayer* movie) override;
  korvex::ScriptObject* loaderOf(korvex::ScriptObject* loaderInfo) override;
  QZgc::GCObject* securityContextOf(korvex::ScriptObject* loader) override;
  ScriptPlayer* movieContaining(korvex::ScriptObject* loader) override;
  korvex::ScriptObject* uncaughtErrorEventsOf(korvex::ScriptObject* loaderOrInfo) override;
};

class DisplayHooks : public EventHooks {
 public:
  DisplayHooks() {
    display = &path_;
    loaders = &loaderPath_;
  }

  // A display object bound to a node that is not torn down.
  bool isLiveDisplayObject(korvex::ScriptObject* object) override;
  // A display object's own context, another dispatcher's creator's.
  QZgc::GCObject* securityContextOfObject(korvex::ScriptObject* object) override;
  // The object's pending render registrations enter its window, then "added" and, on a stage,
  // "addedToStage".
  void dispatchAdded(korvex::ScriptObject* object) override;
  // A movie clip's frame scripts: the frame loop runs the frame's script and then the seek it asked for.
  bool hasFrameScript(korvex::ScriptObject* object, int32_t frame) override;
  void runFrameScript(korvex::ScriptObject* object, int32_t frame) override;
  // A timeline object made as a MovieClip plays on; any other sprite stops.
  bool isMarkedPlaying(korvex::ScriptObject* object) override;
  // A FrameLabel of a clip's scene list.
  bool frameLabelInfo(korvex::ScriptObject* label, int32_t* frame, int32_t* sceneOffset,
                      SObject** clip) override;
  // A movie loaded by a Loader has its root display object: the Loader shows it and runs its init step.
  void movieContentReady(ScriptPlayer* movie, korvex::ScriptObject* root) override;
  // The core's teardown pass over its legacy-movie objects (AVM1MovieObject::tearDown).
  void tearDownLegacyMovies(PlayerAvmCore* core, bool coreClosing) override;
  // A stage's availability events of the idle pass.
  void updateStageAvailability(korvex::ScriptObject* stage) override;
  // The stage's children with kFollowsStageView follow its view.
  void stageViewChanged(korvex::ScriptObject* stage) override;
  ScriptPlayer* movieOfObject(korvex::ScriptObject* object) override;

 private:
  DisplayObjectPath path_;
  DisplayLoaderPath loaderPath_;
};

// The display object that a script object is, or null.
DisplayObject* asDisplayObject(QZgc::RCObject* object);

}  // namespace coreplayer
