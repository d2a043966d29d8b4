// What the connection fuzz targets share: a test player made once and never torn down, a legacy
// NetConnection object with an "onStatus" and an "echo" method, and calls of the dispatcher's `call` that
// leave a responder waiting.
#pragma once

#include "legacy/object/script_object.h"
#include "net/rtmp/connection/net_connection.h"
#include "player/core/legacy/legacy_bridge.h"
#include "tests/net/rtmp/legacy_net_connection.h"
#include "tests/player/test_player.h"

namespace rtmptest {

struct FuzzPlayer {
  FuzzPlayer() { p = world.makePlayer(); }
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* p = nullptr;
};

// The legacy object (the global "nc") with its two methods.
inline coreplayer::ScriptObject* newFuzzConnection(coreplayer::CorePlayer* p,
                                                   coreplayer::NativeHandler onStatus,
                                                   coreplayer::NativeHandler echo) {
  using namespace coreplayer;
  ScriptObject* o = newLegacyNetConnection(p, "nc");
  LegacyBridge& bridge = *p->legacyBridge();
  o->setSlot(p->internName("onStatus"), objectAtom(bridge.newNativeFunction(onStatus, 0)), 0);
  o->setSlot(p->internName("echo"), objectAtom(bridge.newNativeFunction(echo, 0)), 0);
  return o;
}

// Calls "a" and "b" with one responder (the global "responder", whose onResult is the handler), which then
// waits for both answers.
inline void callWithResponder(coreplayer::CorePlayer* p, coreplayer::ScriptObject* nc,
                              coreplayer::NativeHandler onResult) {
  using namespace coreplayer;
  LegacyBridge& bridge = *p->legacyBridge();
  ScriptObject* responder = bridge.createScriptObject();
  p->getGlobalObject(true)->setSlot(p->internName("responder"), objectAtom(responder), 0);
  responder->setSlot(p->internName("onResult"), objectAtom(bridge.newNativeFunction(onResult, 0)), 0);
  for (const char* name : {"a", "b"}) {
    ScriptAtom args[] = {bridge.cstringToNameAtom(name, p->contentVersion()), objectAtom(responder)};
    NativeCallInfo call;
    call.player = p;
    call.thisValue = objectAtom(nc);
    call.args = args;
    call.argc = 2;
    call.index = 2;
    legacyNetConnectionNative(call);
  }
}

}  // namespace rtmptest
