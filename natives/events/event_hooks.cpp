// The event natives' hooks on the core player, and the default answers of the display and loader seams.
#include "natives/events/event_hooks.h"

#include <typeinfo>

#include "natives/events/event_dispatch.h"
#include "natives/events/event_dispatcher_object.h"
#include "natives/events/uncaught_errors.h"
#include "net/security/security_context.h"
#include "player/core/avm/player_avm_core.h"
#include "player/movie/node/sobject.h"
#include "player/movie/timeline/script_player.h"
#include "vm/core/toplevel.h"

namespace coreplayer {

SObject* DisplayPath::parentOf(SObject* node) {
  return node->parent();
}

korvex::ScriptObject* DisplayPath::scriptObjectOf(SObject* node) {
  return static_cast<korvex::ScriptObject*>(node->getScriptObject());
}

EventHooks::EventHooks()
    : security(&defaultSecurity_),
      display(&defaultDisplay_),
      loaders(&defaultLoaders_),
      media(mediaPromiseSetters ? mediaPromiseSetters() : &defaultMedia_) {}

QZgc::GCObject* EventHooks::securityContextOf(ScriptPlayer* movie) {
  return movie ? movie->securityContext.get() : nullptr;
}

std::string EventHooks::urlOf(QZgc::GCObject* context) {
  SecurityContext* c = SecurityContext::from(context);
  return c ? std::string(c->getUrlText()) : std::string();
}

QZgc::GCObject* EventHooks::scriptDomainOf(QZgc::GCObject* context) {
  SecurityContext* c = SecurityContext::from(context);
  return c ? c->getSecurityDomain(2) : nullptr;
}

QZgc::GCObject* EventHooks::toplevelOfDomain(QZgc::GCObject* domain) {
  auto* d = dynamic_cast<SecurityDomain*>(domain);
  return d ? d->toplevel() : nullptr;
}

void EventHooks::setToplevelOfDomain(QZgc::GCObject* domain, QZgc::GCObject* toplevel) {
  if (auto* d = dynamic_cast<SecurityDomain*>(domain)) d->setToplevel(toplevel);
}

bool EventHooks::dispatchTextEvent(SObject* node, korvex::String* type, korvex::String* text,
                                   bool cancelable) {
  // A legacy movie's node holds a wrapper of its own, which hears no events.
  auto* field = dynamic_cast<EventDispatcherObject*>(node ? node->getScriptObject() : nullptr);
  return !field || !field->dispatchTextEventWithKeyData(type, true, cancelable, text, nullptr);
}

void EventHooks::dispatchTextFieldEvent(SObject* node, const char* type) {
  if (auto* field = dynamic_cast<EventDispatcherObject*>(node ? node->getScriptObject() : nullptr))
    coreplayer::dispatchTextFieldEvent(field, type);
}

bool EventHooks::textFieldListens(SObject* node, const char* type) {
  auto* field = dynamic_cast<EventDispatcherObject*>(node ? node->getScriptObject() : nullptr);
  return field && willTriggerFor(field, playerCoreOf(field)->internConstantString(type), false);
}

bool EventHooks::mayDispatch(korvex::ScriptObject* dispatcher, korvex::String* type) {
  auto* d = static_cast<EventDispatcherObject*>(dispatcher);
  PlayerAvmCore* core = playerCoreOf(d);
  return canDispatchEvents(core) && type && willTriggerFor(d, core->internString(type), false);
}

void EventHooks::dispatch(korvex::ScriptObject* dispatcher, const BroadcastEvent& event) {
  auto* d = static_cast<EventDispatcherObject*>(dispatcher);
  if (event.kind == BroadcastEvent::kThrottle)
    broadcastThrottleEvent(d, event.type, event.state, event.frameRate, event.target);
  else
    broadcastEvent(d, event.type, event.target);
}

bool EventHooks::dispatchUncaughtError(korvex::Toplevel* toplevel, ScriptPlayer* movie,
                                       QZgc::GCObject* securityContext, korvex::Atom error) {
  auto* core = toplevel ? static_cast<PlayerAvmCore*>(toplevel->core()) : nullptr;
  // The core asks "prevented?"; the delivery answers "not handled?".
  return !coreplayer::dispatchUncaughtError(core, toplevel, securityContext, error, movie);
}

namespace {
EventHooks& sharedHooks() {
  static EventHooks hooks;
  static EventHooks* shared = displayEventHooks ? displayEventHooks() : &hooks;
  return *shared;
}
}  // namespace

EventHooks& eventHooksOf(PlayerAvmCore* core) {
  ScriptHooks* hooks = core ? core->scriptHooks() : nullptr;
  if (!hooks) return sharedHooks();
  // Every dispatch asks; the hooks a player installs are EventHooks themselves, which one type
  // comparison tells without the search of a cast.
  if (typeid(*hooks) == typeid(EventHooks)) return *static_cast<EventHooks*>(hooks);
  auto* installed = dynamic_cast<EventHooks*>(hooks);
  return installed ? *installed : sharedHooks();
}

void installEventHooks(PlayerAvmCore* core, EventHooks* hooks) {
  core->setScriptHooks(hooks ? hooks : &sharedHooks());
  if (installDisplayNatives) installDisplayNatives(core);
}

}  // namespace coreplayer
