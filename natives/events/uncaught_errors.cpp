// The UncaughtErrorEvent: built only while an "uncaughtError" listener exists, delivered along the failing
// movie's loader levels, its default-prevented flag deciding whether the error is still reported.
#include "natives/events/uncaught_errors.h"

#include <vector>

#include "natives/events/event_dispatch.h"
#include "natives/events/event_hooks.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "vm/core/exceptions.h"
#include "vm/lib/vm_string.h"

namespace coreplayer {

namespace {

// One level of the path: the loader information and the loader whose uncaughtErrorEvents see the event
// (either may be null). The records live on the native stack, which the collector scans.
struct UncaughtErrorTarget {
  korvex::ScriptObject* loaderInfo;
  korvex::ScriptObject* loader;
};

// Builds ("uncaughtError", true, true, error) and delivers it; true when no listener prevented its default.
// The listeners' own errors are dropped by their delivery; an error while building the event (its
// constructor is script) is dropped too, and the original error stays unhandled: nothing raised here may
// escape into the report that asked.
bool deliverUncaughtError(PlayerAvmCore* core, korvex::Toplevel* toplevel, QZgc::GCObject* securityContext,
                          korvex::Atom error, ScriptPlayer* movie) {
  auto* player = static_cast<PlayerToplevel*>(toplevel);
  korvex::ClassClosure* cls = player->platformClass(scripts_platform_ids::kClass_UncaughtErrorEvent);
  if (!cls) return true;
  bool unhandled = true;
  korvex::ExceptionFrame frame(core, korvex::ExceptionFrame::kHandle);
  try {
    korvex::Atom argv[5] = {cls->toAtom(), core->constantString(kConstUncaughtError)->toAtom(),
                            korvex::kTrueAtom, korvex::kTrueAtom, error};
    korvex::Atom made = cls->construct(4, argv);
    if (korvex::isObject(made)) {
      auto* event = reinterpret_cast<EventObject*>(korvex::atomPointer(made));
      propagateUncaughtErrorEvent(core, securityContext, event, movie);
      // As after dispatchAlongChain, the event is left to the collector's zero-count reaping.
      unhandled = !event->isDefaultPrevented();
    }
    frame.endTry();
  } catch (const korvex::ScriptThrow&) {
    frame.beginCatch();
  }
  return unhandled;
}

}  // namespace

bool dispatchUncaughtError(PlayerAvmCore* core, korvex::Toplevel* toplevel, QZgc::GCObject* securityContext,
                           korvex::Atom error, ScriptPlayer* movie) {
  if (!core || !toplevel) return true;
  if (!core->hasUncaughtErrorListeners() || !securityContext) return true;
  return deliverUncaughtError(core, toplevel, securityContext,
                              korvex::isNullOrUndefined(error) ? korvex::kNullObjectAtom : error, movie);
}

bool offerUnhandledEvent(EventDispatcherObject* dispatcher, EventObject* event) {
  PlayerAvmCore* core = dispatcher ? playerCoreOf(dispatcher) : nullptr;
  PlayerToplevel* toplevel = core ? core->toplevel() : nullptr;
  if (!toplevel) return true;
  if (!core->hasUncaughtErrorListeners() || !event) return true;
  QZgc::GCObject* context = dispatcher->getCreatorSecurityContext();
  ScriptPlayer* movie = context ? eventHooksOf(core).movieOfSecurityContext(context) : nullptr;
  if (!movie) movie = toplevel->currentScriptPlayerOrThrow();
  return deliverUncaughtError(core, toplevel, context, event->toAtom(), movie);
}

void propagateUncaughtErrorEvent(PlayerAvmCore* core, QZgc::GCObject* securityContext, EventObject* event,
                                 ScriptPlayer* movie) {
  if (!securityContext || !event) return;
  EventHooks& hooks = eventHooksOf(core);
  LoaderPath& loaders = *hooks.loaders;
  SecurityAccess& security = *hooks.security;

  korvex::ScriptObject* t0 = movie ? loaders.rootLoaderInfo(movie) : nullptr;
  std::vector<UncaughtErrorTarget> path;
  korvex::ScriptObject* info = t0;
  QZgc::GCObject* infoContext = movie ? loaders.rootSecurityContext(movie) : nullptr;
  while (true) {
    korvex::ScriptObject* loader = info ? loaders.loaderOf(info) : nullptr;
    QZgc::GCObject* loaderContext = loader ? loaders.securityContextOf(loader) : nullptr;
    if (!loaderContext || !security.checkDomainAccess(loaderContext, securityContext, true)) loader = nullptr;
    korvex::ScriptObject* usedInfo = info;
    if (!infoContext || !security.checkDomainAccess(infoContext, securityContext, true) || usedInfo == t0)
      usedInfo = nullptr;
    path.push_back({usedInfo, loader});
    ScriptPlayer* outer = loader ? loaders.movieContaining(loader) : nullptr;
    if (!outer) break;
    info = loaders.rootLoaderInfo(outer);
    infoContext = loaders.rootSecurityContext(outer);
  }

  event->setTarget(t0);
  event->setEventPhase(EventObject::kCapturing);
  // One visit: the current target is the LoaderInfo or the Loader, never its uncaughtErrorEvents object.
  auto visit = [&](korvex::ScriptObject* owner) {
    if (!owner) return false;
    auto* errors = static_cast<EventDispatcherObject*>(loaders.uncaughtErrorEventsOf(owner));
    if (!errors) return false;
    event->setCurrentTarget(owner);
    invokeUncaughtErrorListeners(errors, event, core);
    return event->immediatePropagationStopped();
  };
  auto visitLevel = [&](const UncaughtErrorTarget& level) {
    if (visit(level.loaderInfo) || visit(level.loader)) return true;
    return event->propagationStopped();
  };
  for (size_t i = path.size(); i-- > 0;)
    if (visitLevel(path[i])) return;
  event->setEventPhase(EventObject::kAtTarget);
  if (visit(t0) || event->propagationStopped()) return;
  // Bubbling whatever the event's bubbles flag says.
  event->setEventPhase(EventObject::kBubbling);
  for (const UncaughtErrorTarget& level : path)
    if (visitLevel(level)) return;
}

void invokeUncaughtErrorListeners(EventDispatcherObject* object, EventObject* event, PlayerAvmCore* core) {
  ListenerDelivery delivery;
  delivery.type = core->constantString(kConstUncaughtError);
  delivery.span = ".as.eventdispatcheruncaughterror";
  delivery.reportErrors = false;
  delivery.stopOnDroppedHolder = false;
  deliverToListeners(object, event, core, delivery);
}

}  // namespace coreplayer
