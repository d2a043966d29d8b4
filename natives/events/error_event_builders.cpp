// The error and status event builders of EventDispatcherObject: asynchronous failures (a load that cannot
// find its URL, a refused access, a callback that threw) as events of the ErrorEvent family, and status
// reports as StatusEvent and NetStatusEvent. They follow the typed builders' road with one difference: an
// error nobody listens to must not vanish. It is still built and offered to the movie's uncaught-error
// listeners and, unless one of them prevents its default, the text of error 2044 with the event's class and
// details goes to the trace output. Status events take that road only at level "error".
#include "natives/events/event_dispatch.h"
#include "natives/events/event_dispatcher_object.h"
#include "natives/events/event_object.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/player/core_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/debugger.h"
#include "vm/core/exceptions.h"
#include "vm/core/traits.h"
#include "vm/core/vtable.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

namespace ids = scripts_platform_ids;
using korvex::Atom;

// Error 2095 "%1 was unable to invoke callback %2." names the dispatcher's class.
constexpr int32_t kCallbackError = 2095;

// One error or status builder: its class, the readiness it needs, how a listener gets the event, and what
// its unhandled report says.
struct ErrorEventKind {
  const char* className;   // the report's name of the event
  bool liveOnly;           // the shorter readiness test (isPlayerLive)
  bool propagateDirectly;  // propagateEvent without the early release of dispatchAlongChain
  bool dropReportErrors;   // an error while the report is made is dropped, not reported
};

// The common road. `construct` builds the event (null: none); with a listener it is delivered when
// `deliverable`; without one, `details` gives the report's details (null: no report).
template <typename Construct, typename Details>
bool raiseErrorEvent(EventDispatcherObject* dispatcher, korvex::String* type, const ErrorEventKind& kind,
                     bool deliverable, Construct&& construct, Details&& details) {
  PlayerAvmCore* core = playerCoreOf(dispatcher);
  if (!type || !(kind.liveOnly ? isPlayerLive(core) : canDispatchEvents(core))) return false;
  type = core->internString(type);
  bool prevented = false;
  runReportingErrors(dispatcher, [&](PlayerToplevel* toplevel) {
    ChainOnDemand chain(core->gc());
    if (listensOnPath(dispatcher, type, false, chain)) {
      EventObject* event = deliverable ? construct(toplevel, type) : nullptr;
      if (!event) return;
      if (kind.propagateDirectly) {
        dispatcher->propagateEvent(event, chain.get());
        prevented = event->isDefaultPrevented();
      } else {
        prevented = dispatchAlongChain(dispatcher, event, chain.get());
      }
      return;
    }
    auto report = [&] {
      korvex::String* text = details();
      if (!text) return;
      text = unhandledReportText(dispatcher, core->newStringLatin1(kind.className), text);
      reportUnhandledEvent(dispatcher, construct(toplevel, type), text);
    };
    if (kind.dropReportErrors)
      runDroppingErrors(core, report);
    else
      report();
  });
  return prevented;
}

Atom flag(bool on) {
  return korvex::booleanAtom(on);
}

// " name=" and the value (nothing after the name for a null value).
korvex::String* detail(PlayerAvmCore* core, korvex::String* before, const char* name, korvex::String* value) {
  korvex::String* text = core->newStringLatin1(name);
  if (before) text = korvex::String::concat(before, text);
  return value ? korvex::String::concat(text, value) : text;
}

// An ErrorEvent-family event of (type, bubbles, cancelable, text, id).
EventObject* constructTextError(PlayerToplevel* toplevel, int32_t classIndex, korvex::String* type,
                                bool bubbles, bool cancelable, korvex::String* text, int32_t errorId) {
  const Atom args[5] = {type->toAtom(), flag(bubbles), flag(cancelable), stringOrNull(text),
                        korvex::intToAtom(errorId)};
  return constructEvent(toplevel, classIndex, 5, args);
}

// The event's text of an I/O error: the message, with `label` and the target appended while a debugger is
// attached (the report never has them).
korvex::String* ioErrorText(PlayerAvmCore* core, int32_t errorId, const char* label, korvex::String* target) {
  korvex::String* text = core->formatErrorMessageWithArgs(errorId);
  if (text && target && target->length() > 0 && core->debugger())
    text = korvex::String::concat(detail(core, text, label, nullptr), target);
  return text;
}

bool raiseIOError(EventDispatcherObject* dispatcher, korvex::String* type, bool bubbles, bool cancelable,
                  int32_t errorId, const char* label, korvex::String* target, const ErrorEventKind& kind) {
  PlayerAvmCore* core = playerCoreOf(dispatcher);
  korvex::String* text = nullptr;
  return raiseErrorEvent(
      dispatcher, type, kind, true,
      [&](PlayerToplevel* toplevel, korvex::String* interned) {
        if (!text) text = ioErrorText(core, errorId, label, target);
        return constructTextError(toplevel, ids::kClass_IOErrorEvent, interned, bubbles, cancelable, text,
                                  errorId);
      },
      [&] { return detail(core, nullptr, " text=", core->formatErrorMessageWithArgs(errorId)); });
}

}  // namespace

bool EventDispatcherObject::dispatchErrorEvent(korvex::String* type, bool bubbles, bool cancelable,
                                               korvex::String* text, int32_t errorId) {
  PlayerAvmCore* core = playerCoreOf(this);
  constexpr ErrorEventKind kind{"ErrorEvent", false, false, false};
  return raiseErrorEvent(
      this, type, kind, text != nullptr,
      [&](PlayerToplevel* toplevel, korvex::String* interned) {
        return constructTextError(toplevel, ids::kClass_ErrorEvent, interned, bubbles, cancelable, text,
                                  errorId);
      },
      [&] { return detail(core, nullptr, " text=", text); });
}

bool EventDispatcherObject::dispatchErrorEventById(korvex::String* type, bool bubbles, bool cancelable,
                                                   int32_t errorId) {
  return dispatchErrorEvent(type, bubbles, cancelable, playerCoreOf(this)->getErrorMessage(errorId), errorId);
}

bool EventDispatcherObject::dispatchIOErrorEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                 int32_t errorId, korvex::String* url) {
  constexpr ErrorEventKind kind{"IOErrorEvent", false, false, false};
  return raiseIOError(this, type, bubbles, cancelable, errorId, " URL: ", url, kind);
}

bool EventDispatcherObject::dispatchFileIOErrorEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                     int32_t errorId, korvex::String* path) {
  constexpr ErrorEventKind kind{"IOErrorEvent", true, true, false};
  return raiseIOError(this, type, bubbles, cancelable, errorId, " file: ", path, kind);
}

bool EventDispatcherObject::dispatchSecurityErrorEvent(int32_t errorId, korvex::String* argument1,
                                                       korvex::String* argument2, korvex::String* argument3) {
  PlayerAvmCore* core = playerCoreOf(this);
  korvex::String* text = nullptr;
  auto message = [&] {
    if (!text) text = core->formatErrorMessageWithArgs(errorId, {argument1, argument2, argument3});
    return text;
  };
  constexpr ErrorEventKind kind{"SecurityErrorEvent", false, false, false};
  return raiseErrorEvent(
      this, core->internConstantString("securityError"), kind, true,
      [&](PlayerToplevel* toplevel, korvex::String* interned) {
        return constructTextError(toplevel, ids::kClass_SecurityErrorEvent, interned, false, false, message(),
                                  errorId);
      },
      [&] { return detail(core, nullptr, " text=", message()); });
}

bool EventDispatcherObject::dispatchAsyncErrorEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                    int32_t errorId, korvex::String* argument,
                                                    korvex::Exception* exception) {
  PlayerAvmCore* core = playerCoreOf(this);
  korvex::String* text = errorId == kCallbackError
                             ? core->formatErrorMessageWithArgs(
                                   errorId, {korvex::Traits::formatName(core, vtable()->traits()), argument})
                             : core->formatErrorMessageWithArgs(errorId, {argument});
  if (!exception) return false;
  const Atom error = exception->value();
  if (!korvex::isObject(error)) {
    // A script may throw a string or a number. Stopping the whole player for it, as older players did, is
    // kept only behind the compatibility switch; otherwise the failure is an uncaught error of this
    // dispatcher, with the callback's text and the thrown value, and the player goes on.
    CorePlayer* player = core->player();
    if (!canDispatchEvents(core)) return false;
    if (player->abortOnNonObjectAsyncError) {
      player->setAborted(true);
      return false;
    }
    korvex::String* message = detail(core, text, " error=", core->atomToString(error));
    runDroppingErrors(core, [&] {
      core->reportUncaughtExceptionFrom(korvex::Exception::create(core, message->toAtom()), this);
    });
    return false;
  }
  constexpr ErrorEventKind kind{"AsyncErrorEvent", false, false, false};
  return raiseErrorEvent(
      this, type, kind, true,
      [&](PlayerToplevel* toplevel, korvex::String* interned) {
        const Atom args[5] = {interned->toAtom(), flag(bubbles), flag(cancelable), stringOrNull(text), error};
        return constructEvent(toplevel, ids::kClass_AsyncErrorEvent, 5, args);
      },
      [&] {
        korvex::String* details = text ? detail(core, nullptr, " text=", text) : nullptr;
        return detail(core, details, " error=", core->atomToString(error));
      });
}

bool EventDispatcherObject::dispatchStatusEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                korvex::String* code, korvex::String* level) {
  PlayerAvmCore* core = playerCoreOf(this);
  constexpr ErrorEventKind kind{"StatusEvent", false, false, false};
  return raiseErrorEvent(
      this, type, kind, true,
      [&](PlayerToplevel* toplevel, korvex::String* interned) {
        const Atom args[5] = {interned->toAtom(), flag(bubbles), flag(cancelable), stringOrNull(code),
                              stringOrNull(level)};
        return constructEvent(toplevel, ids::kClass_StatusEvent, 5, args);
      },
      [&]() -> korvex::String* {
        if (!level || !level->equalsLatin1("error")) return nullptr;
        return detail(core, nullptr, " level=error, code=", code);
      });
}

bool EventDispatcherObject::dispatchNetStatusEvent(korvex::String* type, bool bubbles, bool cancelable,
                                                   korvex::ScriptObject* info) {
  PlayerAvmCore* core = playerCoreOf(this);
  constexpr ErrorEventKind kind{"NetStatusEvent", false, false, true};
  return raiseErrorEvent(
      this, type, kind, true,
      [&](PlayerToplevel* toplevel, korvex::String* interned) {
        const Atom args[4] = {interned->toAtom(), flag(bubbles), flag(cancelable), objectOrNull(info)};
        return constructEvent(toplevel, ids::kClass_NetStatusEvent, 4, args);
      },
      [&]() -> korvex::String* {
        if (!info) return nullptr;
        korvex::String* level = stringPropertyOf(core->toplevel(), info, "level");
        if (!level || !level->equalsLatin1("error")) return nullptr;
        return detail(core, nullptr, " level=error, code=", stringPropertyOf(core->toplevel(), info, "code"));
      });
}

}  // namespace coreplayer
