// A legacy NetConnection object made by the global class inside a player (its constructor runs the
// dispatcher's construction), kept by the global variable of that name. Shared by the connection fuzz
// targets.
#pragma once

#include "legacy/object/script_object.h"
#include "player/core/legacy/legacy_bridge.h"
#include "player/core/player/core_player.h"

namespace rtmptest {

inline coreplayer::ScriptObject* newLegacyNetConnection(coreplayer::CorePlayer* p, const char* globalName) {
  using namespace coreplayer;
  LegacyBridge& bridge = *p->legacyBridge();
  ScriptObject* g = p->getGlobalObject(true);
  ScriptObject* cls = atomObject(g->findOwn(p->internName("NetConnection"), true)->plainValue());
  ScriptObject* o = bridge.createScriptObject();
  bridge.attachClassByName(o, "NetConnection", false);
  g->setSlot(p->internName(globalName), objectAtom(o), 0);
  NativeCallInfo construct;
  construct.player = p;
  construct.thisValue = objectAtom(o);
  construct.constructing = true;
  cls->native()(construct);
  return o;
}

}  // namespace rtmptest
