// The input and progress event builders of EventDispatcherObject: each asks whether anybody listens before
// it allocates, constructs the script event through its class with the constructor's arguments, fills what
// depends on the target (local coordinates, modifier keys, the related object's access) and delivers it
// along the propagation chain. Delivery itself is event_dispatch.h's; the touch samples' handover is the
// touch event object's (touch_events.h).
#include <algorithm>
#include <vector>

#include "natives/display/display_events.h"
#include "natives/display/display_units.h"
#include "natives/display/interactive_object.h"
#include "natives/events/event_dispatch.h"
#include "natives/events/event_dispatcher_object.h"
#include "natives/events/event_hooks.h"
#include "natives/events/event_object.h"
#include "natives/events/touch_events.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/mouse_dispatch.h"
#include "player/core/player/player_display_list.h"
#include "player/movie/node/sobject.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/call_stack.h"
#include "vm/gc/alloca_array.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

ModifierKeys modifierKeys() {
  return ModifierKeys{};
}

namespace {

namespace ids = scripts_platform_ids;
using korvex::Atom;

CorePlayer* playerOf(EventDispatcherObject* dispatcher) {
  return playerCoreOf(dispatcher)->player();
}

bool isInteractive(EventDispatcherObject* dispatcher) {
  return dynamic_cast<InteractiveObject*>(dispatcher) != nullptr;
}

void markDispatched(bool* dispatched) {
  if (dispatched) *dispatched = true;
}

// The related object as the event may carry it: null, and *inaccessible set, when its security context and
// the dispatcher's differ and either refuses the other access.
korvex::ScriptObject* accessibleRelated(EventDispatcherObject* dispatcher, korvex::ScriptObject* related,
                                        bool* inaccessible) {
  *inaccessible = false;
  if (!related) return nullptr;
  EventHooks& hooks = eventHooksOf(playerCoreOf(dispatcher));
  QZgc::GCObject* own = hooks.securityContextOfObject(dispatcher);
  QZgc::GCObject* other = hooks.securityContextOfObject(related);
  if (own == other) return related;
  if (hooks.security->getAccessResult(own, other) == SecurityAccess::kAllowed &&
      hooks.security->getAccessResult(other, own) == SecurityAccess::kAllowed)
    return related;
  *inaccessible = true;
  return nullptr;
}

// A point in stage twips in the pixels of the dispatcher's target's node (through the window's stage matrix
// when asked); the point as it is, in pixels, when there is no node or the conversion fails.
void localPixels(EventDispatcherObject* dispatcher, double x, double y, bool withStageMatrix, double* localX,
                 double* localY) {
  SPOINT p{toWholeUnits(x, Rounding::kTowardZero), toWholeUnits(y, Rounding::kTowardZero)};
  CorePlayer* player = playerOf(dispatcher);
  SObject* node = eventHooksOf(playerCoreOf(dispatcher)).display->nodeOf(dispatcher->target());
  if (player && node) player->globalToLocalPoint(node, &p, withStageMatrix);
  *localX = p.x / 20.0;
  *localY = p.y / 20.0;
}

// The View of the display list that shows the dispatcher's target holds the mouse locked.
bool mouseLockedAt(EventDispatcherObject* dispatcher) {
  SObject* node = eventHooksOf(playerCoreOf(dispatcher)).display->nodeOf(dispatcher->target());
  auto* list = node ? dynamic_cast<PlayerDisplayList*>(node->getWindow()) : nullptr;
  StageView* view = list ? list->view() : nullptr;
  return view && view->isMouseLocked();
}

// The phases of a gesture record in delivery order: begin (0x2), update (0x1), end (0x4), then all (0x8);
// one null phase for a record without a phase bit.
std::vector<const char*> gesturePhases(uint8_t bits) {
  std::vector<const char*> phases;
  if (bits & 0x2) phases.push_back("begin");
  if (bits & 0x1) phases.push_back("update");
  if (bits & 0x4) phases.push_back("end");
  if (bits & 0x8) phases.push_back("all");
  if (phases.empty()) phases.push_back(nullptr);
  return phases;
}

// The base of getTimer, from which touch timestamps count: the start time of the core's toplevel (both in
// milliseconds of the monotonic clock, of which a touch record holds the low 32 bits).
double scriptTimeBase(PlayerAvmCore* core) {
  PlayerToplevel* toplevel = core->toplevel();
  return toplevel ? double(int32_t(uint32_t(toplevel->creationTime()))) : 0;
}

}  // namespace

void clearUpdateRequest(EventDispatcherObject* dispatcher) {
  if (CorePlayer* player = playerOf(dispatcher)) player->updateAfterEventRequested = false;
}

void requestUpdateAfterEvent(EventObject* event) {
  if (CorePlayer* player = playerCoreOf(event)->player()) player->updateAfterEventRequested = true;
}

bool EventDispatcherObject::dispatchFocusChangeEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                     korvex::ScriptObject* relatedObject, uint32_t keyCode,
                                                     korvex::String* direction) {
  PlayerAvmCore* core = playerCoreOf(this);
  korvex::CallStackNode frame(core, samplerFrameName(core, "[focusEvent]"));
  if (!isInteractive(this)) return false;
  return buildAndDeliver(
      this, type, UpdateRequest::kKept, [&](PlayerToplevel* toplevel, korvex::String* interned) {
        bool inaccessible = false;
        korvex::ScriptObject* related = accessibleRelated(this, relatedObject, &inaccessible);
        const Atom args[7] = {interned->toAtom(),
                              korvex::booleanAtom(bubbles),
                              korvex::booleanAtom(cancelable),
                              objectOrNull(related),
                              korvex::booleanAtom(modifierKeys().shift),
                              korvex::uintToAtom(keyCode),
                              direction ? direction->toAtom() : core->internConstantString("none")->toAtom()};
        EventObject* event = constructEvent(toplevel, ids::kClass_FocusEvent, 7, args);
        if (inaccessible) setEventFlagProperty(this, event, "isRelatedObjectInaccessible", true);
        return event;
      });
}

EventObject* EventDispatcherObject::buildMouseEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                    korvex::ScriptObject* relatedObject, int32_t delta,
                                                    int32_t clickCount, double x, double y) {
  PlayerAvmCore* core = playerCoreOf(this);
  if (!type || !isInteractive(this)) return nullptr;
  CorePlayer* player = core->player();
  // A locked mouse has no position: its events carry the origin.
  double localX = 0, localY = 0;
  if (!mouseLockedAt(this)) localPixels(this, x, y, false, &localX, &localY);
  bool inaccessible = false;
  korvex::ScriptObject* related = accessibleRelated(this, relatedObject, &inaccessible);
  const ModifierKeys keys = modifierKeys();
  const bool buttonDown = player && player->anyMouseButtonDown();
  const Atom args[14] = {
      core->internString(type)->toAtom(),  korvex::booleanAtom(bubbles),  korvex::booleanAtom(cancelable),
      core->doubleToAtom(localX),          core->doubleToAtom(localY),    objectOrNull(related),
      korvex::booleanAtom(keys.ctrlKey()), korvex::booleanAtom(keys.alt), korvex::booleanAtom(keys.shift),
      korvex::booleanAtom(buttonDown),     korvex::intToAtom(delta),      korvex::booleanAtom(keys.command),
      korvex::booleanAtom(keys.control),   korvex::intToAtom(clickCount)};
  EventObject* event =
      constructEvent(static_cast<PlayerToplevel*>(core->toplevel()), ids::kClass_MouseEvent, 14, args);
  if (inaccessible) setEventFlagProperty(this, event, "isRelatedObjectInaccessible", true);
  return event;
}

bool EventDispatcherObject::dispatchMouseEvent(korvex::String* type, bool bubbles, bool cancelable,
                                               korvex::ScriptObject* relatedObject, int32_t delta,
                                               int32_t clickCount, double x, double y, bool* dispatched,
                                               bool movement) {
  if (!isInteractive(this)) return false;
  const bool prevented = buildAndDeliver(
      this, type, UpdateRequest::kCleared, [&](PlayerToplevel* toplevel, korvex::String* interned) {
        EventObject* event =
            buildMouseEvent(interned, bubbles, cancelable, relatedObject, delta, clickCount, x, y);
        if (event && movement) {
          PlayerAvmCore* core = playerCoreOf(this);
          toplevel->setPublicProperty(event, core->internConstantString("movementX"), core->doubleToAtom(x));
          toplevel->setPublicProperty(event, core->internConstantString("movementY"), core->doubleToAtom(y));
        }
        if (event) markDispatched(dispatched);
        return event;
      });
  return prevented;
}

bool EventDispatcherObject::dispatchGestureEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                 const GestureEventData& gesture, bool* dispatched) {
  PlayerAvmCore* core = playerCoreOf(this);
  if (!type || !isInteractive(this)) return false;
  type = core->internString(type);
  const bool pressAndTap = type->equalsLatin1("gesturePressAndTap");
  const ModifierKeys keys = modifierKeys();
  bool prevented = false;
  for (const char* phase : gesturePhases(gesture.phase)) {
    prevented = buildAndDeliver(
        this, type, UpdateRequest::kCleared, [&](PlayerToplevel* toplevel, korvex::String* interned) {
          double localX, localY;
          localPixels(this, gesture.x, gesture.y, true, &localX, &localY);
          const Atom phaseAtom =
              phase ? core->internConstantString(phase)->toAtom() : korvex::kNullObjectAtom;
          const Atom head[6] = {
              interned->toAtom(), korvex::booleanAtom(bubbles), korvex::booleanAtom(cancelable),
              phaseAtom,          core->doubleToAtom(localX),   core->doubleToAtom(localY)};
          const Atom modifiers[5] = {korvex::booleanAtom(keys.ctrlKey()), korvex::booleanAtom(keys.alt),
                                     korvex::booleanAtom(keys.shift), korvex::booleanAtom(keys.command),
                                     korvex::booleanAtom(keys.control)};
          // The new numbers wait where collections see them until the event holds them.
          QZgc::AllocaArray<Atom, 17> args(core->gc(), 17);
          uint32_t count = 0;
          auto add = [&](const Atom* from, uint32_t n) {
            std::copy(from, from + n, args.data() + count);
            count += n;
          };
          auto number = [&](double v) { args[count++] = core->doubleToAtom(v); };
          add(head, 6);
          int32_t classIndex = ids::kClass_GestureEvent;
          if (pressAndTap) {
            // The tap point is the record's offset as the platform gave it.
            classIndex = ids::kClass_PressAndTapGestureEvent;
            number(gesture.offsetX);
            number(gesture.offsetY);
            add(modifiers, 5);
          } else if (gesture.transformFlag != 0) {
            classIndex = ids::kClass_TransformGestureEvent;
            for (double v : {double(gesture.scaleX), double(gesture.scaleY), double(gesture.rotation),
                             double(gesture.offsetX), double(gesture.offsetY)})
              number(v);
            add(modifiers, 5);
            number(gesture.swipeValue);
          } else {
            add(modifiers, 5);
          }
          EventObject* event = constructEvent(toplevel, classIndex, int32_t(count), args.data());
          if (event) markDispatched(dispatched);
          return event;
        });
  }
  return prevented;
}

EventObject* EventDispatcherObject::buildTouchPointEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                         TouchEventData& touch,
                                                         korvex::ScriptObject* relatedObject) {
  PlayerAvmCore* core = playerCoreOf(this);
  if (!type || !isInteractive(this)) return nullptr;
  double localX, localY;
  localPixels(this, touch.x, touch.y, false, &localX, &localY);
  bool inaccessible = false;
  korvex::ScriptObject* related = accessibleRelated(this, relatedObject, &inaccessible);
  const ModifierKeys keys = modifierKeys();
  const char* intent = (touch.auxFlags & 0x1) ? "pen" : (touch.auxFlags & 0x2) ? "eraser" : "unknown";
  // The record's time is the low 32 bits of its milliseconds, as a signed number.
  const double timestamp = double(int32_t(uint32_t(touch.timestamp))) - scriptTimeBase(core);
  const Atom args[20] = {core->internString(type)->toAtom(),
                         korvex::booleanAtom(bubbles),
                         korvex::booleanAtom(cancelable),
                         korvex::intToAtom(touch.id),
                         korvex::booleanAtom(touch.primaryPoint),
                         core->doubleToAtom(localX),
                         core->doubleToAtom(localY),
                         core->doubleToAtom(touch.contactX),
                         core->doubleToAtom(touch.contactY),
                         core->doubleToAtom(touch.pressure),
                         objectOrNull(related),
                         korvex::booleanAtom(keys.ctrlKey()),
                         korvex::booleanAtom(keys.alt),
                         korvex::booleanAtom(keys.shift),
                         korvex::booleanAtom(keys.command),
                         korvex::booleanAtom(keys.control),
                         core->doubleToAtom(timestamp),
                         core->internConstantString(intent)->toAtom(),
                         korvex::kNullObjectAtom,
                         korvex::booleanAtom((touch.auxFlags & 0x4) != 0)};
  EventObject* event =
      constructEvent(static_cast<PlayerToplevel*>(core->toplevel()), ids::kClass_TouchEvent, 20, args);
  if (!event) return nullptr;
  if (inaccessible) setEventFlagProperty(this, event, "isRelatedObjectInaccessible", true);
  if (auto* touchEvent = dynamic_cast<TouchEventObject*>(event)) {
    touchEvent->takeStageSamples(std::move(touch.samples));
    touchEvent->buttonsDown = touch.buttonsDown;
  }
  touch.samples.clear();
  return event;
}

bool EventDispatcherObject::dispatchTouchPointEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                    TouchEventData& touch,
                                                    korvex::ScriptObject* relatedObject, bool* dispatched) {
  if (!isInteractive(this)) return false;
  const bool prevented =
      buildAndDeliver(this, type, UpdateRequest::kCleared, [&](PlayerToplevel*, korvex::String* interned) {
        EventObject* event = buildTouchPointEvent(interned, bubbles, cancelable, touch, relatedObject);
        if (event) markDispatched(dispatched);
        return event;
      });
  return prevented;
}

bool EventDispatcherObject::dispatchKeyboardEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                  uint32_t charCode, uint32_t keyCode, uint32_t keyLocation,
                                                  bool* dispatched) {
  PlayerAvmCore* core = playerCoreOf(this);
  korvex::CallStackNode frame(core, samplerFrameName(core, "[keyboardEvent]"));
  if (!isInteractive(this) &&
      !isInstanceOf(static_cast<PlayerToplevel*>(core->toplevel()), ids::kClass_StageText, this))
    return false;
  const bool prevented = buildAndDeliver(
      this, type, UpdateRequest::kCleared, [&](PlayerToplevel* toplevel, korvex::String* interned) {
        const ModifierKeys keys = modifierKeys();
        const Atom args[11] = {interned->toAtom(),
                               korvex::booleanAtom(bubbles),
                               korvex::booleanAtom(cancelable),
                               korvex::uintToAtom(charCode),
                               korvex::uintToAtom(keyCode),
                               korvex::uintToAtom(keyLocation),
                               korvex::booleanAtom(keys.ctrlKey()),
                               korvex::booleanAtom(keys.alt),
                               korvex::booleanAtom(keys.shift),
                               korvex::booleanAtom(keys.control),
                               korvex::booleanAtom(keys.command)};
        EventObject* event = constructEvent(toplevel, ids::kClass_KeyboardEvent, 11, args);
        if (event) markDispatched(dispatched);
        return event;
      });
  return prevented;
}

bool EventDispatcherObject::dispatchSoftKeyboardEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                      korvex::ScriptObject* relatedObject,
                                                      korvex::String* triggerType) {
  PlayerAvmCore* core = playerCoreOf(this);
  korvex::CallStackNode frame(core, samplerFrameName(core, "[softKeyboardEvent]"));
  return buildAndDeliver(this, type, UpdateRequest::kKept,
                         [&](PlayerToplevel* toplevel, korvex::String* interned) {
                           const Atom args[5] = {interned->toAtom(), korvex::booleanAtom(bubbles),
                                                 korvex::booleanAtom(cancelable), objectOrNull(relatedObject),
                                                 stringOrNull(triggerType)};
                           return constructEvent(toplevel, ids::kClass_SoftKeyboardEvent, 5, args);
                         });
}

bool EventDispatcherObject::dispatchTimerEvent(korvex::String* type, bool bubbles, bool cancelable) {
  const bool prevented = buildAndDeliver(
      this, type, UpdateRequest::kCleared, [&](PlayerToplevel* toplevel, korvex::String* interned) {
        const Atom args[3] = {interned->toAtom(), korvex::booleanAtom(bubbles),
                              korvex::booleanAtom(cancelable)};
        return constructEvent(toplevel, ids::kClass_TimerEvent, 3, args);
      });
  return prevented;
}

bool EventDispatcherObject::dispatchStageOrientationEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                          korvex::String* beforeOrientation,
                                                          korvex::String* afterOrientation) {
  ChainOnDemand chain(playerCoreOf(this)->gc());
  if (!mayRaise(this, type, Readiness::kLive, chain)) return false;
  bool prevented = false;
  raiseFromNative(
      this,
      [&](PlayerToplevel* toplevel) {
        const Atom args[5] = {type->toAtom(), korvex::booleanAtom(bubbles), korvex::booleanAtom(cancelable),
                              stringOrNull(beforeOrientation), stringOrNull(afterOrientation)};
        return constructEvent(toplevel, ids::kClass_StageOrientationEvent, 5, args);
      },
      [&](EventObject* event) {
        propagateEvent(event, chain.get());
        prevented = event->isDefaultPrevented();
      });
  return prevented;
}

bool EventDispatcherObject::dispatchProgressEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                  uint64_t first, uint64_t second) {
  return buildAndDeliver(
      this, type, UpdateRequest::kKept, [&](PlayerToplevel* toplevel, korvex::String* interned) {
        PlayerAvmCore* core = playerCoreOf(this);
        // Counts beyond 2^32 stay exact as Numbers up to 2^53.
        const Atom args[5] = {interned->toAtom(), korvex::booleanAtom(bubbles),
                              korvex::booleanAtom(cancelable), core->doubleToAtom(double(first)),
                              core->doubleToAtom(double(second))};
        const bool output = interned->equalsLatin1("outputProgress");
        return constructEvent(toplevel, output ? ids::kClass_OutputProgressEvent : ids::kClass_ProgressEvent,
                              5, args);
      });
}

bool EventDispatcherObject::dispatchDatagramSocketDataEvent(korvex::String* type, bool bubbles,
                                                            bool cancelable, korvex::String* srcAddress,
                                                            int32_t srcPort, korvex::String* dstAddress,
                                                            int32_t dstPort, korvex::ScriptObject* data) {
  return buildAndDeliver(this, type, UpdateRequest::kKept,
                         [&](PlayerToplevel* toplevel, korvex::String* interned) {
                           const Atom args[8] = {interned->toAtom(),
                                                 korvex::booleanAtom(bubbles),
                                                 korvex::booleanAtom(cancelable),
                                                 stringOrNull(srcAddress),
                                                 korvex::intToAtom(srcPort),
                                                 stringOrNull(dstAddress),
                                                 korvex::intToAtom(dstPort),
                                                 objectOrNull(data)};
                           return constructEvent(toplevel, ids::kClass_DatagramSocketDataEvent, 8, args);
                         });
}

}  // namespace coreplayer
