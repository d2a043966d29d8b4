// Delivery of events: readiness, the propagation chain, the phases and the call of each listener, the
// unhandled-event text and the entry points that build events for the player and other natives.
#include "natives/events/event_dispatch.h"

#include <optional>
#include <string_view>

#include "diag/telemetry.h"
#include "natives/events/event_hooks.h"
#include "natives/events/uncaught_errors.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "player/core/player/player_parts.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/core/binding_calls.h"
#include "vm/core/call_stack.h"
#include "vm/core/exceptions.h"
#include "vm/core/toplevel.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/gc/gc.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace ids = scripts_platform_ids;

namespace {

// An event whose target is one of the dispatcher's own: a display object, or anything else.
bool targetIsDisplayObject(EventDispatcherObject* dispatcher, EventHooks& hooks) {
  return hooks.display->isDisplayObject(dispatcher->target());
}

// Runs one listener's call for `invokeListeners` and the uncaught-error delivery: the script timeout
// counts from this listener when no script runs yet; the listener's own code context is the newest on the
// method-frame chain. A script exception goes to `report` (true when it was handled there).
template <typename Report>
void callListener(PlayerAvmCore* core, korvex::ScriptObject* listener, EventObject* event, Report&& report) {
  ScriptTimeoutScope timeout(core);
  korvex::MethodFrame methodFrame(core, korvex::callableCodeContext(core, listener));
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kReportUncaught);
  try {
    korvex::Atom argv[2] = {korvex::kNullObjectAtom, event->toAtom()};
    korvex::callWithDelay(listener, 1, argv);
    frame.endTry();
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    report(thrown.exception);
  }
}

}  // namespace

PlayerAvmCore* playerCoreOf(korvex::ScriptObject* object) {
  return static_cast<PlayerAvmCore*>(object->core());
}

ComponentFactory& componentFactoryOf(CorePlayer* player) {
  return player && player->componentFactory ? *player->componentFactory : ComponentFactory::generic();
}

bool isInstanceOf(PlayerToplevel* toplevel, int32_t classIndex, korvex::ScriptObject* object) {
  korvex::ClassClosure* cls = toplevel && object ? toplevel->platformClass(classIndex) : nullptr;
  return cls && cls->isType(object->toAtom());
}

EventObject* constructEvent(PlayerToplevel* toplevel, int32_t classIndex, int32_t argc,
                            const korvex::Atom* args) {
  korvex::ClassClosure* cls = toplevel ? toplevel->platformClass(classIndex) : nullptr;
  if (!cls || argc < 0 || argc > kMaxEventArguments) return nullptr;
  korvex::Atom argv[kMaxEventArguments + 1] = {cls->toAtom()};
  for (int32_t i = 0; i < argc; i++) argv[i + 1] = args[i];
  return static_cast<EventObject*>(objectOfAtom(cls->construct(argc, argv)));
}

bool DisplayPath::isDisplayObject(korvex::ScriptObject* object) {
  PlayerAvmCore* core = object ? playerCoreOf(object) : nullptr;
  return core && isInstanceOf(core->toplevel(), ids::kClass_DisplayObject, object);
}

// ---- readiness

bool isPlayerLive(PlayerAvmCore* core) {
  CorePlayer* player = core ? core->player() : nullptr;
  // A verify error stops the core's scripts for good, as the player's aborted state does.
  return player && !player->shuttingDown && !player->aborted && !core->verifyErrorSeen();
}

bool canDispatchEvents(PlayerAvmCore* core) {
  if (!isPlayerLive(core)) return false;
  CorePlayer* player = core->player();
  if (player->isClosing() || player->avmCore.get() != core) return false;
  return !core->gc()->isSweeping();
}

// ---- the path

void buildPropagationChain(EventDispatcherObject* dispatcher, PropagationChain& chain) {
  PlayerAvmCore* core = playerCoreOf(dispatcher);
  EventHooks& hooks = eventHooksOf(core);
  DisplayPath& display = *hooks.display;
  korvex::ScriptObject* target = dispatcher->target();
  SObject* node = display.nodeOf(target);
  if (!node) return;
  QZgc::GCObject* context = hooks.securityContextOfObject(target);
  // Both directions, silently: a chain node the target's code cannot see (or that cannot see it) ends
  // the chain without a violation report.
  SecurityAccess::ViolationReportsOff quiet(*hooks.security);
  auto mutuallyAccessible = [&](korvex::ScriptObject* object) {
    QZgc::GCObject* other = hooks.securityContextOfObject(object);
    return hooks.security->checkDomainAccess(other, context, false) &&
           hooks.security->checkDomainAccess(context, other, false);
  };

  SObject* stop = nullptr;
  korvex::ScriptObject* stage = display.stageOf(target);
  if (stage) stop = display.windowRootOf(stage);
  if (!stop) {
    stop = node;
    for (SObject* parent = display.parentOf(node); parent; parent = display.parentOf(parent)) {
      korvex::ScriptObject* object = display.scriptObjectOf(parent);
      if (!object || !mutuallyAccessible(object)) break;
      stop = parent;
    }
  }
  for (SObject* n = node; n; n = display.parentOf(n)) {
    korvex::ScriptObject* object = display.scriptObjectOf(n);
    if (!object || !mutuallyAccessible(object)) break;
    chain.add(n);
    if (n == stop || display.hasPropagationBoundary(object)) break;
  }
}

bool hasListenersOnPath(EventDispatcherObject* dispatcher, korvex::String* type, bool filterByAccess,
                        PropagationChain& chain) {
  PlayerAvmCore* core = playerCoreOf(dispatcher);
  EventHooks& hooks = eventHooksOf(core);
  if (!targetIsDisplayObject(dispatcher, hooks)) return dispatcher->hasListenersFor(type, filterByAccess);
  buildPropagationChain(dispatcher, chain);
  if (EventDispatcherObject* application = hooks.display->applicationObject(core))
    if (application->hasListenersFor(type, filterByAccess)) return true;
  for (uint32_t i = 0; i < chain.length(); i++) {
    SObject* node = chain.get(i);
    auto* object = static_cast<EventDispatcherObject*>(node ? hooks.display->scriptObjectOf(node) : nullptr);
    if (object && object->hasListenersFor(type, filterByAccess)) return true;
  }
  return false;
}

namespace {

// Whether anything on a display target's path may listen, asked before a chain is made: the native
// application object, then the objects of the target's node and of every ancestor. The chain is a part of
// that line (its stop rules only shorten it), so a false answer holds for the chain too, and the frequent
// question nobody hears allocates nothing.
bool mayListenOnDisplayPath(EventDispatcherObject* dispatcher, korvex::String* type, bool filterByAccess) {
  PlayerAvmCore* core = playerCoreOf(dispatcher);
  EventHooks& hooks = eventHooksOf(core);
  DisplayPath& display = *hooks.display;
  if (EventDispatcherObject* application = display.applicationObject(core))
    if (application->hasListenersFor(type, filterByAccess)) return true;
  for (SObject* n = display.nodeOf(dispatcher->target()); n; n = display.parentOf(n)) {
    auto* object = static_cast<EventDispatcherObject*>(display.scriptObjectOf(n));
    if (object && object->hasListenersFor(type, filterByAccess)) return true;
  }
  return false;
}

}  // namespace

bool listensOnPath(EventDispatcherObject* dispatcher, korvex::String* type, bool filterByAccess,
                   ChainOnDemand& chain) {
  if (!targetIsDisplayObject(dispatcher, eventHooksOf(playerCoreOf(dispatcher))))
    return dispatcher->hasListenersFor(type, filterByAccess);
  if (!mayListenOnDisplayPath(dispatcher, type, filterByAccess)) return false;
  return hasListenersOnPath(dispatcher, type, filterByAccess, chain.get());
}

bool willTriggerFor(EventDispatcherObject* dispatcher, korvex::String* type, bool filterByAccess) {
  ChainOnDemand chain(dispatcher->core()->gc());
  return listensOnPath(dispatcher, type, filterByAccess, chain);
}

// ---- the phases

void EventDispatcherObject::propagateEvent(EventObject* event, PropagationChain& chain) {
  PlayerAvmCore* core = playerCoreOf(this);
  EventHooks& hooks = eventHooksOf(core);
  DisplayPath& display = *hooks.display;
  korvex::ScriptObject* target = this->target();
  event->setTarget(target);
  if (!display.isDisplayObject(target)) {
    event->setEventPhase(EventObject::kAtTarget);
    event->setCurrentTarget(target);
    invokeListeners(event, core, false);
    return;
  }
  if (chain.length() == 0) return;
  CorePlayer* player = core->player();
  if (int32_t(dispatchDepth) >= player->maxRecursionDepth) {
    if (recursionOverflowReported) return;
    recursionOverflowReported = 1;
    core->throwErrorWithArgs(core->toplevel()->builtinClass(korvex::kErrorClassIndex),
                             kEventDispatchRecursionOverflow);
  }
  dispatchDepth++;
  // The depth and the overflow flag are restored however the phases end (a listener's error never leaves
  // invokeListeners, but the overflow of a nested dispatch may leave through a stage or application call).
  struct DepthScope {
    EventDispatcherObject* d;
    ~DepthScope() {
      d->dispatchDepth--;
      d->recursionOverflowReported = 0;
    }
  } depth{this};
  event->setEventPhase(EventObject::kCapturing);

  auto objectAt = [&](uint32_t i) -> EventDispatcherObject* {
    SObject* node = chain.get(i);
    return static_cast<EventDispatcherObject*>(node ? display.scriptObjectOf(node) : nullptr);
  };
  // The listeners of `object` run with `current` as the current target (the target phase's current target
  // is the dispatcher's target, its listeners the dispatcher's own).
  auto visitAs = [&](EventDispatcherObject* object, korvex::ScriptObject* current, bool isStage) {
    event->setCurrentTarget(current);
    object->invokeListeners(event, core, isStage);
    return event->propagationStopped();
  };
  auto visit = [&](EventDispatcherObject* object, bool isStage) { return visitAs(object, object, isStage); };
  auto isStageObject = [&](korvex::ScriptObject* object) {
    return isInstanceOf(core->toplevel(), ids::kClass_Stage, object);
  };

  EventDispatcherObject* application = display.applicationObject(core);
  bool keyboard = false;
  if (application && isInstanceOf(core->toplevel(), ids::kClass_KeyboardEvent, event)) {
    EventDispatcherObject* last = objectAt(chain.length() - 1);
    keyboard = !(last && display.hasPropagationBoundary(last));
  }
  if (keyboard && visit(application, false)) return;

  korvex::ScriptObject* stage = display.stageOf(target);
  if (stage && chain.length() == 1 && objectAt(0) == stage) {
    if (visit(static_cast<EventDispatcherObject*>(stage), true)) return;
  }
  for (uint32_t i = chain.length(); i-- > 1;) {
    EventDispatcherObject* object = objectAt(i);
    if (object && visit(object, isStageObject(object))) return;
  }
  event->setEventPhase(EventObject::kAtTarget);
  if (visitAs(this, target, isStageObject(target))) return;
  if (event->bubbles()) {
    event->setEventPhase(EventObject::kBubbling);
    for (uint32_t i = 1; i < chain.length(); i++) {
      EventDispatcherObject* object = objectAt(i);
      if (object && visit(object, isStageObject(object))) return;
    }
  }
  if (keyboard) visit(application, false);
}

void EventDispatcherObject::invokeListeners(EventObject* event, PlayerAvmCore* core,
                                            bool currentTargetIsStage) {
  ListenerDelivery delivery;
  delivery.type = event->type();
  delivery.span = ".as.event";
  delivery.forceSpan = true;
  delivery.currentTargetIsStage = currentTargetIsStage;
  deliverToListeners(this, event, core, delivery);
}

void deliverToListeners(EventDispatcherObject* dispatcher, EventObject* event, PlayerAvmCore* core,
                        const ListenerDelivery& delivery) {
  korvex::String* type = delivery.type;
  ListenerHolder* holder = dispatcher->listeners();
  if (!type || !holder) return;
  bool capture = event->eventPhase() == EventObject::kCapturing;
  ListenerTable* table = capture ? holder->captureTable() : holder->bubbleTable();
  if (!table || table->bucketCount() == 0) return;
  Telemetry* telemetry = core->telemetry;
  std::string typeText;
  if (telemetry && telemetry->active) {
    korvex::StringUtf8Buffer b(event->type() ? event->type() : type);
    typeText.assign(b.c_str(), size_t(b.length()));
  }
  TelemetrySpanScope span(delivery.span, telemetry, delivery.forceSpan,
                          typeText.empty() ? nullptr : typeText.c_str());
  // The hooks are looked up only for the stage's filter, the one reader here.
  bool filterByTarget = delivery.currentTargetIsStage && event->target() != event->currentTarget();
  EventHooks* hooks = filterByTarget ? &eventHooksOf(core) : nullptr;
  QZgc::GCObject* targetContext = hooks ? hooks->securityContextOfObject(event->target()) : nullptr;
  auto report = [&](korvex::Exception* e) {
    if (delivery.reportErrors) core->reportUncaughtExceptionFrom(e, dispatcher);
  };

  // Positions are re-read from the live bucket list: a listener may add a bucket while we deliver.
  for (uint32_t position = table->bucketCount(); position-- > 0;) {
    if (position >= table->bucketCount()) continue;
    PriorityBucket* bucket = table->bucket(position);
    // A snapshot for two or more records; a single record is read in place up to the starting length.
    ListenerList* list = dispatcher->getListenerList(type, capture, bucket->priority(), false, true);
    if (!list) continue;
    const uint32_t length = list->length();
    for (uint32_t i = 0; i < length && i < list->length(); i++) {
      ListenerRecord* record = list->get(i);
      bool skip =
          hooks && !hooks->security->checkDomainAccess(record->securityContext(), targetContext, true);
      korvex::ScriptObject* listener = skip ? nullptr : record->getListener();
      if (listener) callListener(core, listener, event, report);
      if (event->immediatePropagationStopped()) return;
      if (delivery.stopOnDroppedHolder && dispatcher->listeners() != holder) return;
    }
  }
}

bool dispatchAlongChain(EventDispatcherObject* dispatcher, EventObject* event, PropagationChain& chain) {
  dispatcher->propagateEvent(event, chain);
  // The event is not freed here: a native caller may still read its flags and a listener may have kept it;
  // an event nothing references goes with the collector's zero-count reaping.
  return event->isDefaultPrevented();
}

// ---- the unhandled-event text

namespace {

// The events whose lack of listeners is printed. The class tests come before the exception frame: a
// dispatch that nobody hears and that is none of these (the common case) opens no frame.
enum class UnhandledKind { kNone, kError, kStatus, kNetStatus };

UnhandledKind unhandledKindOf(PlayerToplevel* toplevel, EventObject* event) {
  if (isInstanceOf(toplevel, ids::kClass_ErrorEvent, event)) return UnhandledKind::kError;
  if (isInstanceOf(toplevel, ids::kClass_StatusEvent, event)) return UnhandledKind::kStatus;
  if (isInstanceOf(toplevel, ids::kClass_NetStatusEvent, event)) return UnhandledKind::kNetStatus;
  return UnhandledKind::kNone;
}

// The text of an error or status event nobody listens to, or null when the event needs none.
korvex::String* unhandledEventText(EventDispatcherObject* dispatcher, EventObject* event,
                                   korvex::String* type, UnhandledKind kind) {
  PlayerAvmCore* core = playerCoreOf(dispatcher);
  PlayerToplevel* toplevel = core->toplevel();
  auto text = [&](const char* s) { return core->newStringLatin1(s); };
  if (kind == UnhandledKind::kError) {
    korvex::String* t = stringPropertyOf(toplevel, event, "text");
    return t ? unhandledReportText(dispatcher, type, korvex::String::concat(text(" text="), t)) : nullptr;
  }
  korvex::ScriptObject* holder = event;
  if (kind == UnhandledKind::kNetStatus)
    holder = objectOfAtom(toplevel->getPublicProperty(event, core->internConstantString("info")));
  korvex::String* level = holder ? stringPropertyOf(toplevel, holder, "level") : nullptr;
  if (!level || !level->equalsLatin1("error")) return nullptr;
  korvex::String* details = text(" level=error, code=");
  if (korvex::String* code = stringPropertyOf(toplevel, holder, "code"))
    details = korvex::String::concat(details, code);
  return unhandledReportText(
      dispatcher, text(kind == UnhandledKind::kStatus ? "StatusEvent" : "NetStatusEvent"), details);
}

}  // namespace

korvex::String* unhandledReportText(EventDispatcherObject* dispatcher, korvex::String* what,
                                    korvex::String* details) {
  PlayerAvmCore* core = playerCoreOf(dispatcher);
  korvex::String* text = core->formatErrorMessageWithArgs(kUnhandledEventError, {what});
  if (details) text = korvex::String::concat(text, details);
  if (korvex::StackTrace* trace = dispatcher->asyncStackTrace())
    text = korvex::String::concat(korvex::String::concat(text, core->newStringLatin1("\n")),
                                  trace->format(core));
  return text;
}

void reportUnhandledEvent(EventDispatcherObject* dispatcher, EventObject* event, korvex::String* text) {
  if (offerUnhandledEvent(dispatcher, event)) playerCoreOf(dispatcher)->trace(text);
}

korvex::String* stringPropertyOf(PlayerToplevel* toplevel, korvex::ScriptObject* object, const char* name) {
  korvex::Atom a = toplevel->getPublicProperty(object, object->core()->internConstantString(name));
  return korvex::isString(a) ? object->core()->atomToString(a) : nullptr;
}

bool dispatchEventFunction(EventDispatcherObject* dispatcher, EventObject* event) {
  PlayerAvmCore* core = playerCoreOf(dispatcher);
  if (!event) core->toplevel()->checkNull(korvex::kNullObjectAtom, "event");
  if (event->target() || !canDispatchEvents(core)) return true;
  korvex::String* type = event->type();
  if (type) {
    type = core->internString(type);
    ChainOnDemand chain(core->gc());
    if (listensOnPath(dispatcher, type, true, chain))
      return !dispatchAlongChain(dispatcher, event, chain.get());
  }
  // Nobody listens: an error or status event may still be printed, unless an uncaught-error listener takes
  // it. Whatever fails here is dropped.
  UnhandledKind kind = type ? unhandledKindOf(core->toplevel(), event) : UnhandledKind::kNone;
  if (kind == UnhandledKind::kNone) return true;
  runDroppingErrors(core, [&] {
    if (korvex::String* text = unhandledEventText(dispatcher, event, type, kind))
      reportUnhandledEvent(dispatcher, event, text);
  });
  return true;
}

// ---- events built here

namespace {

// The broadcasts' delivery: the dispatcher's own listeners, at target.
void deliverAtTarget(EventDispatcherObject* dispatcher, EventObject* event, korvex::ScriptObject* target) {
  korvex::ScriptObject* t = target ? target : dispatcher->target();
  event->setTarget(t);
  event->setCurrentTarget(t);
  event->setEventPhase(EventObject::kAtTarget);
  dispatcher->invokeListeners(event, playerCoreOf(dispatcher), false);
}

}  // namespace

bool dispatchSimpleEvent(EventDispatcherObject* dispatcher, korvex::String* type, bool bubbles,
                         bool cancelable) {
  ChainOnDemand chain(playerCoreOf(dispatcher)->gc());
  if (!mayRaise(dispatcher, type, Readiness::kCanDispatch, chain)) return false;
  bool prevented = false;
  raiseFromNative(
      dispatcher,
      [&](PlayerToplevel* toplevel) {
        korvex::Atom args[3] = {type->toAtom(), korvex::booleanAtom(bubbles),
                                korvex::booleanAtom(cancelable)};
        return constructEvent(toplevel, ids::kClass_Event, 3, args);
      },
      [&](EventObject* event) { prevented = dispatchAlongChain(dispatcher, event, chain.get()); });
  return prevented;
}

void dispatchTextFieldEvent(EventDispatcherObject* field, const char* type) {
  PlayerAvmCore* core = playerCoreOf(field);
  const std::string_view name(type);
  const char* frameName = name == "change"   ? "[textChangeEvent]"
                          : name == "scroll" ? "[textScrollEvent]"
                                             : nullptr;
  korvex::String* interned = core->internConstantString(type);
  if (!frameName) {
    dispatchSimpleEvent(field, interned, true, false);
    return;
  }
  korvex::CallStackNode frame(core, samplerFrameName(core, frameName));
  dispatchSimpleEvent(field, interned, name != "scroll", false);
}

void broadcastEvent(EventDispatcherObject* dispatcher, korvex::String* type, korvex::ScriptObject* target) {
  PlayerAvmCore* core = playerCoreOf(dispatcher);
  if (!canDispatchEvents(core) || !type) return;
  type = core->internString(type);
  if (!willTriggerFor(dispatcher, type, false)) return;
  raiseFromNative(
      dispatcher,
      [&](PlayerToplevel* toplevel) {
        korvex::Atom args[3] = {type->toAtom(), korvex::kFalseAtom, korvex::kFalseAtom};
        return constructEvent(toplevel, ids::kClass_Event, 3, args);
      },
      [&](EventObject* event) { deliverAtTarget(dispatcher, event, target); });
}

void broadcastThrottleEvent(EventDispatcherObject* dispatcher, korvex::String* type, korvex::String* state,
                            double targetFrameRate, korvex::ScriptObject* target) {
  PlayerAvmCore* core = playerCoreOf(dispatcher);
  if (!canDispatchEvents(core) || !type) return;
  type = core->internString(type);
  if (!willTriggerFor(dispatcher, type, false)) return;
  raiseFromNative(
      dispatcher,
      [&](PlayerToplevel* toplevel) {
        korvex::Atom args[5] = {type->toAtom(), korvex::kFalseAtom, korvex::kFalseAtom,
                                state ? state->toAtom() : korvex::kNullObjectAtom,
                                core->doubleToAtom(targetFrameRate)};
        return constructEvent(toplevel, ids::kClass_ThrottleEvent, 5, args);
      },
      [&](EventObject* event) { deliverAtTarget(dispatcher, event, target); });
}

}  // namespace coreplayer

namespace scripts_platform::natives {

using coreplayer::EventDispatcherObject;

bool EventDispatcher_willTrigger(EventDispatcherObject* self, korvex::String* type) {
  static_cast<coreplayer::PlayerToplevel*>(self->toplevel())
      ->checkNull(type ? type->toAtom() : korvex::kNullStringAtom, "type");
  return coreplayer::willTriggerFor(self, self->core()->internString(type), true);
}

bool EventDispatcher_private_dispatchEventFunction(EventDispatcherObject* self,
                                                   coreplayer::EventObject* event) {
  return coreplayer::dispatchEventFunction(self, event);
}

}  // namespace scripts_platform::natives
