// The native half of vexil.net::NetMonitor: an event dispatcher that joins its player's monitor list
// (`PlayerAvmCore::netMonitors`, held weakly) when it is made and leaves it when it goes; every NetStream a
// script makes afterwards is announced to it ("netStreamCreate"), and `listStreams` lists the streams of
// the player's connections. Header only apart from the natives' library, so that the platform library's
// generated tables see the complete type.
#pragma once

#include "natives/events/event_dispatcher_object.h"
#include "vm/gc/gc_member.h"

namespace coreplayer {

class NetMonitorObject : public EventDispatcherObject {
 public:
  NetMonitorObject(korvex::VTable* vtable, korvex::ScriptObject* delegate);
  ~NetMonitorObject() override;
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  // The player's script core while it lives (its liveness token).
  QZgc::GCWeak<void> playerLink_;
};

// Tells every monitor whose content may see the stream's of the new stream.
void announceToMonitors(korvex::ScriptObject* stream);

// A weak instance procedure, so that an executable without the stream natives still links and its
// monitors are plain event dispatchers.
[[gnu::weak]] korvex::ScriptObject* createNetMonitorInstance(korvex::ScriptObject* classObject);

}  // namespace coreplayer
