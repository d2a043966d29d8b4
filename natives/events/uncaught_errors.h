// Uncaught errors: an exception that no script caught, or an error or status event that nobody listens to,
// is offered to the movies as an UncaughtErrorEvent on the `uncaughtErrorEvents` objects of the failing
// movie's LoaderInfo and of the Loaders and LoaderInfos above it. The machinery runs only while the core
// counts an "uncaughtError" listener somewhere; otherwise no event is built at all. The loader levels are
// reached through EventHooks' LoaderPath.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"

namespace QZgc {
class GCObject;
}  // namespace QZgc

namespace korvex {
class Toplevel;
}  // namespace korvex

namespace coreplayer {

// "uncaughtError", the type of the events and of their listeners: an entry of the player's constant-string
// table beyond those the core names.
inline constexpr int32_t kConstUncaughtError = 34;

class EventDispatcherObject;
class EventObject;
class PlayerAvmCore;
class ScriptPlayer;

// For an uncaught script exception of code of `securityContext` in `movie`: true when it is not handled
// (no listener prevented the event's default), so the caller reports it.
bool dispatchUncaughtError(PlayerAvmCore* core, korvex::Toplevel* toplevel, QZgc::GCObject* securityContext,
                           korvex::Atom error, ScriptPlayer* movie);
// For an error or status event nobody listens to: true when it is not handled.
bool offerUnhandledEvent(EventDispatcherObject* dispatcher, EventObject* event);
// Builds the loader levels of the movie and delivers the event along them (capture from the outermost
// level down, the movie's own LoaderInfo at target, then bubbling back out).
void propagateUncaughtErrorEvent(PlayerAvmCore* core, QZgc::GCObject* securityContext, EventObject* event,
                                 ScriptPlayer* movie);
// The listeners of one UncaughtErrorEvents object for "uncaughtError", whatever the event's type; a
// listener's exception is dropped.
void invokeUncaughtErrorListeners(EventDispatcherObject* object, EventObject* event, PlayerAvmCore* core);

}  // namespace coreplayer
