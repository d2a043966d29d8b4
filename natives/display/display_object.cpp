// The binding of a display object to its node: made at construction from the core's pending-node slot,
// or by a subclass through setSObject, undone at destruction; and the window the object's registrations
// enter (the stage registries of the display list that shows the node).
#include "natives/display/display_object.h"

#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_broadcasts.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/sobject.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/class_closure.h"

namespace coreplayer {

namespace {

PlayerToplevel* playerToplevel(korvex::ScriptObject* object) {
  return static_cast<PlayerToplevel*>(object->toplevel());
}

}  // namespace

DisplayObject::DisplayObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {
  PlayerToplevel* toplevel = playerToplevel(this);
  securityContext_ = toplevel->currentSecurityContextOrThrow();
  auto* core = static_cast<PlayerAvmCore*>(this->core());
  // The slot stays filled for the whole construction of the timeline object, so a display object that the
  // subclass's constructor makes meanwhile must not take the node: only a node without a script object is
  // bound.
  SObject* pending = core->nodeUnderConstruction();
  if (pending && !pending->getScriptObject()) {
    flags |= kTimelinePlaced;
    node_ = pending;
    pending->setScriptObject(this);
  }
  flags &= ~(kDoubleClickEnabled | kNeedsSoftKeyboard);
  flags |= kMouseEnabled | kMouseChildren;
  korvex::ClassClosure* movieClip = toplevel->platformClass(scripts_platform_ids::kClass_MovieClip);
  if (movieClip && movieClip->isType(toAtom())) flags |= kIsMovieClip;
}

DisplayObject::~DisplayObject() {
  // The node is not touched: it holds this object strongly, so the object goes either with the node's own
  // release of it (the node's link is already gone) or in the sweep that finalizes both, when the node may
  // already be finalized.
  node_ = nullptr;
  flags = 0;
  setBlendShaderInstance(nullptr);
  metaData_ = nullptr;
  softKeyboardArea_ = nullptr;
  blendShader_ = nullptr;
  accessibilityProperties_ = nullptr;
  rootLoaderInfo_ = nullptr;
  hitArea_ = nullptr;
  securityContext_ = nullptr;
  reserved_ = nullptr;
}

void DisplayObject::setSObject(SObject* node) {
  node_ = node;
  if (node) node->setScriptObject(this);
}

void DisplayObject::setBlendShaderInstance(NodeResource* instance) {
  if (instance == blendShaderInstance_) return;
  if (instance) instance->retain();
  NodeResource* old = blendShaderInstance_;
  blendShaderInstance_ = instance;
  if (old) old->release();
}

StageListeners* DisplayObject::getWindow() {
  SObject* node = node_.get();
  NodeWindow* window = node ? node->getWindow() : nullptr;
  SObject* root = window ? window->rootNode() : nullptr;
  auto* stage = root ? static_cast<korvex::ScriptObject*>(root->getScriptObject()) : nullptr;
  if (!stage) return nullptr;
  return static_cast<PlayerAvmCore*>(core())->stageListeners(stage);
}

StageListeners* DisplayObject::touchCountWindow() {
  if (StageListeners* own = getWindow()) return own;
  SObject* top = node_.get();
  while (top && top->parent()) top = top->parent();
  CorePlayer* player = static_cast<PlayerAvmCore*>(core())->player();
  auto* main = player ? dynamic_cast<NodeWindow*>(player->mainDisplayList.get()) : nullptr;
  SObject* root = main ? main->rootNode() : nullptr;
  auto* stage = root && top == root ? static_cast<korvex::ScriptObject*>(root->getScriptObject()) : nullptr;
  return stage ? static_cast<PlayerAvmCore*>(core())->stageListeners(stage) : nullptr;
}

size_t DisplayObject::bytesUsed() const {
  return EventDispatcherObject::bytesUsed() + (node_ ? sizeof(SObject) : 0);
}

bool DisplayObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  reserved_.trace(gc);
  node_.trace(gc);
  securityContext_.trace(gc);
  hitArea_.trace(gc);
  rootLoaderInfo_.trace(gc);
  accessibilityProperties_.trace(gc);
  blendShader_.trace(gc);
  softKeyboardArea_.trace(gc);
  metaData_.trace(gc);
  return false;
}

}  // namespace coreplayer
