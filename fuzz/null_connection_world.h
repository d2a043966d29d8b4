// A test player with one NetConnection connected to null, for the fuzz targets of a stream's media path
// (the stream cores they make link themselves into its list).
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
