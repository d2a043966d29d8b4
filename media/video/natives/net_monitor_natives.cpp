// vexil.net::NetMonitor: the player's monitor list, the new-stream announcement and listStreams.
#include "media/video/natives/net_monitor_object.h"
#include "media/video/natives/net_stream_object.h"
#include "natives/instance_glue.h"
#include "net/rtmp/connection/net_connection.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_toplevel.h"
#include "player/core/avm/script_hooks.h"
#include "player/core/player/core_player.h"
#include "scripts_platform/scripts_platform_ids.h"
#include "scripts_platform/scripts_platform_natives.h"
#include "vm/lib/vector_class.h"
#include "vm/lib/vector_object.h"

namespace coreplayer {

namespace {

PlayerAvmCore* monitorCore(korvex::ScriptObject* object) {
  return static_cast<PlayerAvmCore*>(object->core());
}

}  // namespace

NetMonitorObject::NetMonitorObject(korvex::VTable* vtable, korvex::ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {
  PlayerAvmCore* core = monitorCore(this);
  playerLink_ = core->livenessToken();
  core->netMonitors().add(this);
}

NetMonitorObject::~NetMonitorObject() {
  // A monitor collected after its core has nothing to leave.
  if (playerLink_.get()) {
    PlayerAvmCore* core = monitorCore(this);
    korvex::WeakRefList<korvex::ScriptObject>& monitors = core->netMonitors();
    const int32_t i = monitors.indexOf(this);
    if (i >= 0) monitors.removeAt(uint32_t(i));
  }
  playerLink_ = nullptr;
}

bool NetMonitorObject::gcTrace(QZgc::GC* gc, size_t cursor) {
  EventDispatcherObject::gcTrace(gc, cursor);
  playerLink_.trace(gc);
  return false;
}

void announceToMonitors(korvex::ScriptObject* stream) {
  PlayerAvmCore* core = monitorCore(stream);
  auto* dispatcher = static_cast<EventDispatcherObject*>(stream);
  QZgc::GCObject* streamContext = dispatcher->getCreatorSecurityContext();
  // A handler may make or drop monitors: the live ones as they are now, each held while it is told.
  korvex::WeakRefList<korvex::ScriptObject>& list = core->netMonitors();
  std::vector<korvex::ScriptObject*> monitors;
  for (uint32_t i = 0; i < list.length(); i++)
    if (korvex::ScriptObject* m = list.get(i)) monitors.push_back(m);
  korvex::String* type = core->internStringLatin1("netStreamCreate");
  for (korvex::ScriptObject* m : monitors) {
    auto* monitor = static_cast<NetMonitorObject*>(m);
    QZgc::GCObject* monitorContext = monitor->getCreatorSecurityContext();
    if (monitorContext != streamContext &&
        !(monitorContext && streamContext && core->scriptHooks()->mayAccess(monitorContext, streamContext)))
      continue;
    monitor->dispatchNetMonitorEvent(type, false, false, stream);
  }
}

korvex::ScriptObject* createNetMonitorInstance(korvex::ScriptObject* classObject) {
  return korvex::createInstanceOf<NetMonitorObject>(classObject);
}

}  // namespace coreplayer

namespace scripts_platform::natives {

korvex::ObjectVectorObject* NetMonitor_listStreams(coreplayer::NetMonitorObject* self) {
  auto* toplevel = static_cast<coreplayer::PlayerToplevel*>(self->toplevel());
  QZgc::GCObject* caller = toplevel->currentSecurityContextOrThrow();
  coreplayer::PlayerAvmCore* core = static_cast<coreplayer::PlayerAvmCore*>(self->core());
  auto* streams = static_cast<korvex::ObjectVectorObject*>(korvex::VectorClass::newVector(
      toplevel, toplevel->platformClass(scripts_platform_ids::kClass_NetStream), 0));
  coreplayer::CorePlayer* player = core->player();
  if (!player || !player->netConnections) return streams;
  coreplayer::NetConnectionList* connections = coreplayer::NetConnectionList::of(player);
  uint32_t n = 0;
  for (const std::unique_ptr<coreplayer::NetConnection>& nc : connections->connections()) {
    for (coreplayer::NetStreamChannel* channel : nc->streams().snapshot()) {
      auto* stream = dynamic_cast<coreplayer::ScriptNetStreamCore*>(channel);
      if (!stream || !stream->owner) continue;
      QZgc::GCObject* owner = stream->owner->getCreatorSecurityContext();
      if (owner != caller && !(owner && caller && core->scriptHooks()->mayAccess(caller, owner))) continue;
      streams->setUintProperty(n++, stream->owner->toAtom());
    }
  }
  return streams;
}

}  // namespace scripts_platform::natives
