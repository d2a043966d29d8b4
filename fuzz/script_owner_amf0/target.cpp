// Fuzzes the AMF0 reader of a script object's network objects: the first byte picks the owner's encoding
// (0 or 3), the rest is read as values until it ends or the reader overruns, each value written back
// through the same serialiser. Marker 17's AMF3 and the XML documents and typed objects go through the
// script decoder; nothing may crash, hang or grow without bound, and every read moves on or stops.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/rtmp/bridge/script_owner_amf0.h"
#include "player/core/legacy/legacy_bridge.h"
#include "tests/player/test_player.h"
#include "tests/support/platform_movie.h"

namespace {

struct OwnerWorld {
  OwnerWorld() {
    player = world.makePlayer();
    player->enter([&] { core = tarro::support::bootPlatformCore(player); });
  }
  tarro::testing::TestPlayerWorld world;
  tarro::testing::TestPlayer* player = nullptr;
  coreplayer::PlayerAvmCore* core = nullptr;
};

void ownerCheck(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

// Pools keep plain vectors inside collected objects, whose pages the leak checker does not scan; the player
// lives for the whole run.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static OwnerWorld& w = *new OwnerWorld;
  if (size < 1 || size > 1 << 16) return 0;
  const uint32_t encoding = (data[0] & 1) ? 3 : 0;
  w.player->enter([&] {
    coreplayer::LegacyBridge& bridge = *w.player->legacyBridge();
    coreplayer::ScriptOwnerAmf0Serializer reader(bridge, w.core, encoding, data + 1, int32_t(size - 1),
                                                 false);
    coreplayer::ActionScriptStack& stack = bridge.actionStack();
    const size_t depth = stack.depth();
    while (!reader.stream.overrun && reader.stream.position < reader.stream.size) {
      const int32_t before = reader.stream.position;
      coreplayer::ScriptAtom value = coreplayer::kUndefinedValue;
      reader.readValue(&value, false);
      ownerCheck(reader.stream.overrun || reader.stream.position > before);
      stack.push(value);  // reachable while it is written again
      coreplayer::ScriptOwnerAmf0Serializer writer(bridge, w.core, encoding, (data[0] & 2) != 0);
      writer.writeValue(value, true);
      stack.truncate(depth);
    }
  });
  static int runs = 0;
  if (++runs % 16 == 0) w.player->gc->collect(false, false);
  return 0;
}
