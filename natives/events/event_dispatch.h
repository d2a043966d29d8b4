// Delivery of events to listeners: the readiness tests, the propagation chain of a display object, the
// capture, target and bubble phases with their stop rules and depth limit, the call of each listener, the
// unhandled-event text, and the entry points through which the player and other natives raise events
// (a plain event built here, the broadcasts of the frame and of the core player's lists). Listener storage is
// the registry's (event_dispatcher_object.h); uncaught errors are uncaught_errors.h's.
#pragma once

#include <optional>

#include "natives/events/event_dispatcher_object.h"
#include "natives/events/event_object.h"
#include "player/core/avm/player_avm_core.h"
#include "vm/core/exceptions.h"
#include "vm/lib/vm_string.h"

namespace korvex {
class ScriptObject;
class String;
}  // namespace korvex

namespace coreplayer {

class ComponentFactory;
class CorePlayer;
class PlayerAvmCore;
class PlayerToplevel;

// Room a propagation chain reserves before its first append.
inline constexpr uint32_t kPropagationChainReserve = 32;

// Error 2094, raised once per run into the depth limit.
inline constexpr int32_t kEventDispatchRecursionOverflow = 2094;
// Error 2044 "Unhandled %1:.", the start of the text of an error or status event nobody listens to.
inline constexpr int32_t kUnhandledEventError = 2044;

// The core may dispatch now: it is not torn down, its core player exists, is not closing, has not stopped
// running scripts after a fatal script error and runs this core, and the collector is not sweeping.
bool canDispatchEvents(PlayerAvmCore* core);
// The shorter readiness test of the menu objects and the file error builder: no closing, core identity or
// sweeping conditions.
bool isPlayerLive(PlayerAvmCore* core);

// Whether the dispatcher, or for a display object anything on its propagation path (the native
// application object first, then the chain it fills), has a listener for the interned type.
bool hasListenersOnPath(EventDispatcherObject* dispatcher, korvex::String* type, bool filterByAccess,
                        PropagationChain& chain);
// hasListenersOnPath with a chain of its own.
bool willTriggerFor(EventDispatcherObject* dispatcher, korvex::String* type, bool filterByAccess);
// The display nodes an event of the dispatcher's display object travels through, its own node first,
// ending at the first node its security context and the target's cannot both access, at a propagation
// boundary or at the stop node.
void buildPropagationChain(EventDispatcherObject* dispatcher, PropagationChain& chain);

// propagateEvent, then the event's default-prevented flag.
bool dispatchAlongChain(EventDispatcherObject* dispatcher, EventObject* event, PropagationChain& chain);

// The script method: null is TypeError 2007 naming "event"; an event whose target is set is not
// delivered again. False only when a listener prevented the default.
bool dispatchEventFunction(EventDispatcherObject* dispatcher, EventObject* event);

// The text of an error or status event nobody listens to: error 2044's message naming `what` (a type or a
// class name), the details, and a newline and the dispatcher's async stack trace when it holds one.
korvex::String* unhandledReportText(EventDispatcherObject* dispatcher, korvex::String* what,
                                    korvex::String* details);
// Offers the event to the uncaught-error listeners; unless one of them handled it, the text goes to the
// trace output.
void reportUnhandledEvent(EventDispatcherObject* dispatcher, EventObject* event, korvex::String* text);

// A new Event (type, bubbles, cancelable) along the dispatcher's path, built only when a listener is there;
// errors are reported as uncaught. True when a listener called preventDefault.
bool dispatchSimpleEvent(EventDispatcherObject* dispatcher, korvex::String* type, bool bubbles,
                         bool cancelable);
// The events of a classic text field, each built only when a listener is there: "change" (bubbling) and
// "scroll" inside their sampler pseudo-frames, "textInteractionModeChange" (bubbling); none is cancelable.
void dispatchTextFieldEvent(EventDispatcherObject* field, const char* type);
// A new Event (type, false, false) to the dispatcher's own listeners only, at target, with `target` (or the
// dispatcher's target) as its target; errors are reported as uncaught.
void broadcastEvent(EventDispatcherObject* dispatcher, korvex::String* type, korvex::ScriptObject* target);
// broadcastEvent with a ThrottleEvent (type, false, false, state, targetFrameRate).
void broadcastThrottleEvent(EventDispatcherObject* dispatcher, korvex::String* type, korvex::String* state,
                            double targetFrameRate, korvex::ScriptObject* target);

// How one dispatcher's listeners are called for the event's phase (capture table while capturing, bubble
// table otherwise), priorities from the highest, lists of two or more records from a snapshot.
struct ListenerDelivery {
  korvex::String* type = nullptr;     // the interned type whose lists are called
  const char* span = nullptr;         // the telemetry span around the call
  bool forceSpan = false;             // that span is written whatever its length
  bool currentTargetIsStage = false;  // the stage's filter of listeners by the target's security context
  bool reportErrors = true;           // a listener's exception is reported as uncaught (else dropped)
  bool stopOnDroppedHolder = true;    // delivery ends when a listener dropped the dispatcher's holder
};
void deliverToListeners(EventDispatcherObject* dispatcher, EventObject* event, PlayerAvmCore* core,
                        const ListenerDelivery& delivery);

// The player core of an object's VM core.
PlayerAvmCore* playerCoreOf(korvex::ScriptObject* object);
// The player's component factory, or the generic one for a player that was given none.
ComponentFactory& componentFactoryOf(CorePlayer* player);

// ---- what the event builders share (here and in event_builders.cpp)

// The object's public property `name` when it is a string, else null.
korvex::String* stringPropertyOf(PlayerToplevel* toplevel, korvex::ScriptObject* object, const char* name);

// The platform's key state of the modifier keys (virtual keys 17 control, 15 command, 18 alt, 16 shift).
// This platform has no hardware modifier keys: its key-state query answers false for every key.
struct ModifierKeys {
  bool control = false;
  bool command = false;
  bool alt = false;
  bool shift = false;
  bool ctrlKey() const { return control || command; }
};
ModifierKeys modifierKeys();

// The object is an instance of the platform class (false for null).
bool isInstanceOf(PlayerToplevel* toplevel, int32_t classIndex, korvex::ScriptObject* object);

// The most constructor arguments an event built from C++ passes.
inline constexpr int32_t kMaxEventArguments = 23;
// An event of a platform class built from C++ with the constructor's arguments (the class's compiled
// constructor runs the native one); null when the class is missing or there are too many arguments.
EventObject* constructEvent(PlayerToplevel* toplevel, int32_t classIndex, int32_t argc,
                            const korvex::Atom* args);

// The chain of one dispatch, made on first need. Only a display object's path fills one, so asking a plain
// dispatcher whether anyone listens allocates nothing; its delivery gets an empty chain, which it never
// reads.
class ChainOnDemand {
 public:
  explicit ChainOnDemand(QZgc::GC* gc) : gc_(gc) {}
  PropagationChain& get() {
    if (!chain_) chain_.emplace(gc_, kPropagationChainReserve);
    return *chain_;
  }

 private:
  QZgc::GC* gc_;
  std::optional<PropagationChain> chain_;
};

// hasListenersOnPath, the chain made only for a display target.
bool listensOnPath(EventDispatcherObject* dispatcher, korvex::String* type, bool filterByAccess,
                   ChainOnDemand& chain);

// Runs `work` (given the core's toplevel) for a native caller; everything it raises is reported as uncaught
// for the dispatcher.
template <typename Work>
void runReportingErrors(EventDispatcherObject* dispatcher, Work&& work) {
  PlayerAvmCore* core = playerCoreOf(dispatcher);
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kReportUncaught);
  try {
    work(core->toplevel());
    frame.endTry();
  } catch (const korvex::ScriptThrow& thrown) {
    frame.beginCatch();
    core->reportUncaughtExceptionFrom(thrown.exception, dispatcher);
  }
}
// Runs `work`; everything it raises is dropped.
template <typename Work>
void runDroppingErrors(korvex::AvmCore* core, Work&& work) {
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    work();
    frame.endTry();
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
  }
}

// Builds and sends an event for a native caller; everything raised meanwhile is reported as uncaught for
// the dispatcher.
template <typename Build, typename Send>
void raiseFromNative(EventDispatcherObject* dispatcher, Build&& build, Send&& send) {
  runReportingErrors(dispatcher, [&](PlayerToplevel* toplevel) {
    if (EventObject* event = build(toplevel)) send(event);
  });
}

// The object an atom holds; null for anything else.
inline korvex::ScriptObject* objectOfAtom(korvex::Atom a) {
  return korvex::isObject(a) ? reinterpret_cast<korvex::ScriptObject*>(korvex::atomPointer(a)) : nullptr;
}

// Native values as constructor arguments: a null string or object is the null atom.
inline korvex::Atom stringOrNull(korvex::String* s) {
  return s ? s->toAtom() : korvex::kNullObjectAtom;
}
inline korvex::Atom objectOrNull(korvex::ScriptObject* o) {
  return o ? o->toAtom() : korvex::kNullObjectAtom;
}

// The script-visible name of the sampler's pseudo-frame around a builder, when a sampler runs.
inline korvex::String* samplerFrameName(PlayerAvmCore* core, const char* name) {
  return core->sampler ? core->internConstantString(name) : nullptr;
}

// Delivery of an input event is over: a listener's updateAfterEvent asked for a frame the caller renders.
void clearUpdateRequest(EventDispatcherObject* dispatcher);
// An event's updateAfterEvent: asks for a frame once the delivery is over (the builders clear the request).
void requestUpdateAfterEvent(EventObject* event);

// The first steps of a builder: the player may dispatch (the whole test, or only that it is live), the type
// is interned in place, and a listener is on the path. False when the builder builds nothing.
enum class Readiness { kCanDispatch, kLive };
inline bool mayRaise(EventDispatcherObject* dispatcher, korvex::String*& type, Readiness readiness,
                     ChainOnDemand& chain) {
  PlayerAvmCore* core = playerCoreOf(dispatcher);
  if (!type || !(readiness == Readiness::kLive ? isPlayerLive(core) : canDispatchEvents(core))) return false;
  type = core->internString(type);
  return listensOnPath(dispatcher, type, false, chain);
}

// The common road of a builder that delivers along the chain: readiness, a listener on the path, then the
// event built and delivered inside an exception frame (a script error is reported as uncaught for the
// dispatcher). The result is the event's default-prevented flag; false when nothing was delivered. An input
// event clears the update request once it went out (or failed to): its listeners' updateAfterEvent asked
// for the frame the caller renders now; a request made elsewhere stays when nobody listened. `build` gets
// the toplevel and the interned type and answers the event (null: nothing is delivered).
enum class UpdateRequest { kKept, kCleared };
template <typename Build>
bool buildAndDeliver(EventDispatcherObject* dispatcher, korvex::String* type, UpdateRequest update,
                     Build&& build) {
  ChainOnDemand chain(playerCoreOf(dispatcher)->gc());
  if (!mayRaise(dispatcher, type, Readiness::kCanDispatch, chain)) return false;
  bool prevented = false;
  raiseFromNative(
      dispatcher, [&](PlayerToplevel* toplevel) { return build(toplevel, type); },
      [&](EventObject* event) { prevented = dispatchAlongChain(dispatcher, event, chain.get()); });
  if (update == UpdateRequest::kCleared) clearUpdateRequest(dispatcher);
  return prevented;
}

}  // namespace coreplayer
