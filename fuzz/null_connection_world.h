// A test player with one NetConnection connected to null, for the fuzz targets of a stream's media path
// (the stream cores they make link themselves into its list). The player and its connection live for the
// whole run and are never torn down (the collector's heap, which the leak checker does not scan, holds what
// they point to): the leak checker is off, and the targets check their streams by the tags' own count.
// Included by one file of each target.
#pragma once

#include <memory>

#include "legacy/object/script_object.h"
#include "net/rtmp/connection/net_connection.h"
#include "player/core/legacy/legacy_bridge.h"
#include "tests/player/test_player.h"

namespace tarro::fuzzing {

struct NullConnectionWorld {
  NullConnectionWorld() {
    p = world.makePlayer();
    p->enter([&] {
      list = std::make_unique<coreplayer::NetConnectionList>(p);
      coreplayer::ScriptObject* object = p->legacyBridge()->createScriptObject();
      p->getGlobalObject(true)->setSlot(p->internName("nc"), coreplayer::objectAtom(object), 0);
      connection = list->add(std::make_unique<coreplayer::NetConnection>(*list, object));
      connection->nullConnection = true;
      connection->connectUri = "null";
    });
  }
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* p = nullptr;
  std::unique_ptr<coreplayer::NetConnectionList> list;
  coreplayer::NetConnection* connection = nullptr;
};

}  // namespace tarro::fuzzing

extern "C" int __lsan_is_turned_off() {
  return 1;
}
