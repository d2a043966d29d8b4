// The bridge, the display path and the script hooks of the display natives, and their installation.
#include "natives/display/display_bridge.h"

#include <vector>

#include "natives/display/avm1_movie_object.h"
#include "natives/display/display_links.h"
#include "natives/display/display_object.h"
#include "natives/display/frame_label_object.h"
#include "natives/display/leaf_objects.h"
#include "natives/display/matrix3d_object.h"
#include "natives/display/sprite_object.h"
#include "natives/display/stage_object.h"
#include "natives/events/event_dispatch.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_hosts.h"
#include "player/movie/node/child_management.h"
#include "player/movie/node/sobject.h"

namespace coreplayer {

DisplayObject* asDisplayObject(QZgc::RCObject* object) {
  return object ? dynamic_cast<DisplayObject*>(object) : nullptr;
}

// ---- the bridge

void DisplayBridge::setNodeLink(QZgc::RCObject* object, SObject* node) {
  if (DisplayObject* d = asDisplayObject(object)) d->setNodeLink(node);
}

SObject* DisplayBridge::buttonCurrentState(QZgc::RCObject* object) {
  auto* button = dynamic_cast<SimpleButtonObject*>(asDisplayObject(object));
  return button ? button->currentStateNode() : nullptr;
}

void DisplayBridge::buttonStates(QZgc::RCObject* object, SObject* out[4]) {
  auto* button = dynamic_cast<SimpleButtonObject*>(asDisplayObject(object));
  for (int32_t i = 0; i < 4; i++) {
    DisplayObject* state = button ? button->state(i) : nullptr;
    out[i] = state ? state->node() : nullptr;
  }
}

void DisplayBridge::showButtonState(QZgc::RCObject* object, int32_t state) {
  if (auto* button = dynamic_cast<SimpleButtonObject*>(asDisplayObject(object))) button->showState(state);
}

bool DisplayBridge::hasBoundaryFlag(QZgc::RCObject* object) {
  DisplayObject* d = asDisplayObject(object);
  return d && d->hasFlag(DisplayObject::kHiddenFromScript);
}

bool DisplayBridge::isSpriteInButtonMode(QZgc::RCObject* object) {
  auto* sprite = object ? dynamic_cast<SpriteObject*>(object) : nullptr;
  return sprite && sprite->hasFlag(DisplayObject::kButtonMode);
}

bool DisplayBridge::mouseEnabled(QZgc::RCObject* object) {
  DisplayObject* d = asDisplayObject(object);
  return !d || d->hasFlag(DisplayObject::kMouseEnabled);
}

bool DisplayBridge::mouseChildren(QZgc::RCObject* object) {
  DisplayObject* d = asDisplayObject(object);
  return !d || d->hasFlag(DisplayObject::kMouseChildren);
}

bool DisplayBridge::isSimpleButton(QZgc::RCObject* object) {
  return object && dynamic_cast<SimpleButtonObject*>(object);
}

SObject* DisplayBridge::spriteHitArea(QZgc::RCObject* object) {
  auto* sprite = object ? dynamic_cast<SpriteObject*>(object) : nullptr;
  DisplayObject* area = sprite ? asDisplayObject(sprite->hitArea()) : nullptr;
  return area ? area->node() : nullptr;
}

// A node lets go of its Matrix3D (another one bound, or the node back in 2D form): the object keeps the
// node's last values and is free to be bound again.
void DisplayBridge::detachMatrix3D(QZgc::RCObject* matrix3D) {
  if (matrix3D) static_cast<Matrix3DObject*>(static_cast<korvex::ScriptObject*>(matrix3D))->setOwner(nullptr);
}

void DisplayBridge::listenerCounts(QZgc::RCObject* object, int64_t* first, int64_t* second) {
  if (DisplayObject* d = asDisplayObject(object)) {
    *first = d->touchListenerCount();
    *second = d->gestureListenerCount();
  }
}

bool DisplayBridge::mayAccessContent(QZgc::RCObject* reader, QZgc::RCObject* target) {
  DisplayObject* from = asDisplayObject(reader);
  DisplayObject* to = asDisplayObject(target);
  if (!from || !to) return false;
  return eventHooksOf(static_cast<PlayerAvmCore*>(from->core()))
      .security->checkDomainAccess(from->securityContext(), to->securityContext(), false);
}

// ---- the display path of the event natives

SObject* DisplayObjectPath::nodeOf(korvex::ScriptObject* object) {
  DisplayObject* d = asDisplayObject(object);
  return d ? d->node() : nullptr;
}

bool DisplayObjectPath::hasPropagationBoundary(korvex::ScriptObject* displayObject) {
  DisplayObject* d = asDisplayObject(displayObject);
  return d && d->hasFlag(DisplayObject::kHiddenFromScript);
}

korvex::ScriptObject* DisplayObjectPath::stageOf(korvex::ScriptObject* displayObject) {
  DisplayObject* d = asDisplayObject(displayObject);
  return d ? stageObjectOf(d) : nullptr;
}

SObject* DisplayObjectPath::windowRootOf(korvex::ScriptObject* stage) {
  DisplayObject* d = asDisplayObject(stage);
  return d ? d->node() : nullptr;
}

// ---- the script hooks

void DisplayHooks::tearDownLegacyMovies(PlayerAvmCore* core, bool coreClosing) {
  AVM1MovieObject::tearDown(core, coreClosing);
}

bool DisplayHooks::isLiveDisplayObject(korvex::ScriptObject* object) {
  DisplayObject* d = asDisplayObject(object);
  return d && d->node() && !d->node()->isDestroyed();
}

QZgc::GCObject* DisplayHooks::securityContextOfObject(korvex::ScriptObject* object) {
  if (DisplayObject* d = asDisplayObject(object)) return d->securityContext();
  auto* dispatcher = object ? dynamic_cast<EventDispatcherObject*>(object) : nullptr;
  return dispatcher ? dispatcher->getCreatorSecurityContext() : nullptr;
}

ScriptPlayer* DisplayHooks::movieOfObject(korvex::ScriptObject* object) {
  DisplayObject* d = asDisplayObject(object);
  return d ? movieOf(d->node()) : nullptr;
}

void DisplayHooks::dispatchAdded(korvex::ScriptObject* object) {
  DisplayObject* d = asDisplayObject(object);
  if (!d || !d->node()) return;
  auto* core = static_cast<PlayerAvmCore*>(d->core());
  d->flushPendingRenderInTree(d->node());
  dispatchSimpleEvent(d, core->internConstantString(kEventAdded), true, false);
  if (isLiveDisplayObject(d) && stageObjectOf(d))
    dispatchSimpleEvent(d, core->internConstantString(kEventAddedToStage), false, false);
}

bool DisplayHooks::hasFrameScript(korvex::ScriptObject* object, int32_t frame) {
  DisplayObject* d = asDisplayObject(object);
  return d && d->hasFrameScript(frame);
}

void DisplayHooks::runFrameScript(korvex::ScriptObject* object, int32_t frame) {
  DisplayObject* d = asDisplayObject(object);
  if (!d) return;
  d->runFrameScript(frame);
  d->runPendingGoto();
}

bool DisplayHooks::isMarkedPlaying(korvex::ScriptObject* object) {
  // A timeline symbol keeps playing only as a MovieClip; a Sprite subclass shows its first frame.
  DisplayObject* d = asDisplayObject(object);
  return d && d->hasFlag(DisplayObject::kIsMovieClip);
}

bool DisplayHooks::frameLabelInfo(korvex::ScriptObject* label, int32_t* frame, int32_t* sceneOffset,
                                  SObject** clip) {
  auto* l = label ? dynamic_cast<FrameLabelObject*>(label) : nullptr;
  if (!l) return false;
  *frame = l->frame;
  *sceneOffset = l->sceneOffset;
  *clip = l->clip();
  return true;
}

void DisplayHooks::updateStageAvailability(korvex::ScriptObject* stage) {
  if (auto* s = dynamic_cast<StageObject*>(stage)) {
    s->updateStageVideoAvailability();
    s->updateVsyncAvailability();
  }
}

void DisplayHooks::stageViewChanged(korvex::ScriptObject* stage) {
  auto* s = dynamic_cast<StageObject*>(stage);
  SObject* node = s ? s->node() : nullptr;
  if (!node) return;
  // Gathered first: a child's answer may change the list of children.
  std::vector<DisplayObject*> following;
  for (SObject* c = node->firstChild(); c; c = c->nextSibling()) {
    DisplayObject* child = asDisplayObject(static_cast<korvex::ScriptObject*>(c->getScriptObject()));
    if (child && child->hasFlag(DisplayObject::kFollowsStageView)) following.push_back(child);
  }
  for (DisplayObject* child : following) child->followStageView();
}

// ---- installation

namespace {

DisplayHooks& sharedDisplayHooks() {
  static DisplayHooks hooks;
  return hooks;
}

DisplayBridge& sharedBridge() {
  static DisplayBridge bridge;
  return bridge;
}

}  // namespace

// The strong definitions of the event natives' weak seams (natives/events/event_hooks.h).
EventHooks* displayEventHooks() {
  return &sharedDisplayHooks();
}

void installDisplayNatives(PlayerAvmCore* core) {
  CorePlayer* player = core ? core->player() : nullptr;
  if (auto* host = player ? dynamic_cast<PlayerNodeHost*>(player->nodeHost()) : nullptr)
    host->setDisplayObjects(&sharedBridge());
}

}  // namespace coreplayer
