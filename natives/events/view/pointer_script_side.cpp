#include "natives/events/view/pointer_script_side.h"

#include "natives/events/event_dispatcher_object.h"
#include "natives/events/event_hooks.h"
#include "natives/events/view/view.h"
#include "player/core/avm/player_avm_core.h"
#include "player/movie/node/sobject.h"
#include "vm/core/script_object.h"

namespace coreplayer {

namespace {

korvex::ScriptObject* objectOf(SObject* node) {
  return node ? static_cast<korvex::ScriptObject*>(node->getScriptObject()) : nullptr;
}

PointerObject* asPointer(korvex::ScriptObject* object) {
  return reinterpret_cast<PointerObject*>(object);
}

korvex::ScriptObject* asScript(PointerObject* object) {
  return reinterpret_cast<korvex::ScriptObject*>(object);
}

}  // namespace

PointerObject* ViewPointerSide::scriptObject(PointerNode* node) {
  return asPointer(objectOf(displayNode(node)));
}

std::vector<PointerNode*> ViewPointerSide::ancestorChain(PointerObject* object) {
  std::vector<PointerNode*> chain;
  korvex::ScriptObject* script = asScript(object);
  if (!script) return chain;
  DisplayPath& path = *eventHooksOf(static_cast<PlayerAvmCore*>(script->core())).display;
  for (SObject* n = path.nodeOf(script); n && path.scriptObjectOf(n); n = path.parentOf(n))
    chain.push_back(pointerNode(n));
  return chain;
}

bool ViewPointerSide::dispatch(const PointerEvent& e) {
  // Every script object of a display node is a dispatcher.
  auto* target = static_cast<EventDispatcherObject*>(asScript(e.target));
  if (!target || !e.type) return false;
  auto* core = static_cast<PlayerAvmCore*>(target->core());
  korvex::String* type = core->internStringLatin1(e.type);
  korvex::ScriptObject* related = asScript(e.related);
  // The dispatch's points are the View's pixels; the events carry stage twips.
  // (The gesture builder converts its view point itself, through the window's stage matrix.)
  MATRIX toStage;
  const bool invertible = view_->stageToViewMatrix().invert(&toStage);
  SPOINT stagePoint{e.x, e.y};
  if (invertible) stagePoint = toStage.transformPoint(stagePoint);
  bool dispatched = false;
  if (e.gesture) return target->dispatchGestureEvent(type, e.bubbles, true, *e.gesture, &dispatched);
  if (e.touch) {
    // The event takes the samples of its own copy: the caller's record stays the caller's. The finger's
    // point goes from the view's pixels into stage twips, as the mouse's does.
    TouchEventData touch = *e.touch;
    if (invertible) {
      const double x = touch.x, y = touch.y;
      touch.x = float(toStage.getA() * x + toStage.getC() * y + toStage.tx);
      touch.y = float(toStage.getB() * x + toStage.getD() * y + toStage.ty);
    }
    return target->dispatchTouchPointEvent(type, e.bubbles, false, touch, related, &dispatched);
  }
  return target->dispatchMouseEvent(type, e.bubbles, false, related, 0, e.clickCount, stagePoint.x,
                                    stagePoint.y, &dispatched, e.movement);
}

}  // namespace coreplayer
