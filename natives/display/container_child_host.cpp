// ScriptChildHost: what the display list's child management asks of the script side while it moves a node
// for a container native (container_object.h).
#include "natives/display/container_object.h"

#include "natives/display/display_bridge.h"
#include "natives/display/display_events.h"
#include "natives/display/display_object.h"
#include "natives/events/event_dispatch.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_broadcasts.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/sobject.h"

namespace coreplayer {

namespace {

// The node's display object (null for a node without one, or with a legacy movie's wrapper).
EventDispatcherObject* dispatcherOf(const SObject* node) {
  return node ? asDisplayObject(node->getScriptObject()) : nullptr;
}

bool inSubtree(const SObject* root, const SObject* node) {
  return node && (node == root || root->isAncestorOf(node));
}

// The stage registries of a display list (null when its root has no stage object).
StageListeners* stageListenersOfWindow(PlayerAvmCore* core, NodeWindow* window) {
  SObject* root = window ? window->rootNode() : nullptr;
  auto* stage = root ? static_cast<korvex::ScriptObject*>(root->getScriptObject()) : nullptr;
  return stage ? core->stageListeners(stage) : nullptr;
}

}  // namespace

ScriptChildHost::ScriptChildHost(PlayerToplevel* toplevel)
    : toplevel_(toplevel), core_(toplevel->playerCore()) {}

bool ScriptChildHost::aborted() const {
  return core_->player()->quitRequested;
}

void ScriptChildHost::abortPlayer() {
  core_->player()->abortOnDataError();
}

void ScriptChildHost::throwScriptError(int32_t code) {
  if (code == kErrorChildIsAncestor) toplevel_->throwArgumentError(code);
  toplevel_->throwError(code);
}

void ScriptChildHost::dispatchEvent(SObject* node, const char* type, bool bubbles) {
  if (EventDispatcherObject* target = dispatcherOf(node))
    dispatchSimpleEvent(target, core_->internStringLatin1(type), bubbles, false);
}

void ScriptChildHost::dispatchToSubtree(SObject* node, const char* type) {
  if (EventDispatcherObject* target = dispatcherOf(node))
    dispatchSimpleEventInTree(target, core_->internStringLatin1(type), false, false, node);
}

bool ScriptChildHost::isShapeObject(const SObject* node) const {
  korvex::ScriptObject* object = dispatcherOf(node);
  korvex::ClassClosure* shape = toplevel_->platformClass(kShapeClass);
  return object && shape && shape->isType(object->toAtom());
}

void ScriptChildHost::registerFrameListeners(SObject* node) {
  if (EventDispatcherObject* object = dispatcherOf(node)) object->flushPendingRenderInTree(node);
}

SObject* ScriptChildHost::focusObject() const {
  auto* list = dynamic_cast<PlayerDisplayList*>(core_->player()->mainDisplayList.get());
  return list ? list->focus : nullptr;
}

void ScriptChildHost::moveFocusOut(SObject* focus) {
  auto* list = dynamic_cast<PlayerDisplayList*>(core_->player()->mainDisplayList.get());
  if (list && list->focus == focus) list->setFocus(nullptr, nullptr);
}

void ScriptChildHost::adjustWindowCounters(NodeWindow* window, SObject* child, int sign) {
  StageListeners* listeners = stageListenersOfWindow(core_, window);
  if (!listeners || !child) return;
  int64_t touch = 0, gesture = 0;
  child->countListeners(&touch, &gesture);
  listeners->touchListeners += static_cast<int32_t>(sign * touch);
  listeners->gestureListeners += static_cast<int32_t>(sign * gesture);
}

void ScriptChildHost::windowLostSubtree(NodeWindow* window, SObject* child, bool) {
  auto* list = dynamic_cast<PlayerDisplayList*>(window);
  if (!list || !child) return;
  if (inSubtree(child, list->focusRectNode)) {
    list->focusRect.setEmpty();
    list->redrawFocusRect();
    list->focusRectNode = nullptr;
  }
  for (SObject** slot : {&list->focus, &list->textFocus, &list->buttonFocus})
    if (inSubtree(child, *slot)) *slot = nullptr;
  CorePlayer* player = core_->player();
  if (inSubtree(child, player->focusedObject)) player->focusedObject = nullptr;
}

}  // namespace coreplayer
