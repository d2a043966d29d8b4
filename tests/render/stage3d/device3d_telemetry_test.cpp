// Present and the resource statistics on a player with a telemetry session: what reaches the peer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "diag/telemetry/player/player_telemetry.h"
#include "diag/telemetry/telemetry_session.h"
#include "platform/host/clock.h"
#include "player/core/avm/player_avm_core.h"
#include "player/core/avm/player_avm_parts.h"
#include "render/stage3d/device3d.h"
#include "render/stage3d/texture3d.h"
#include "scripts/core/builtin_library.h"
#include "tests/diag/telemetry/telemetry_peer.h"
#include "tests/diag/telemetry/tlm_test_support.h"
#include "tests/player/test_player.h"
#include "tests/render/stage3d/support/recording_device.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;

class DeviceTelemetry : public ::testing::Test {
 protected:
  void SetUp() override {
    scope.writeConfig("TelemetryAddress=127.0.0.1\n");
    world = std::make_unique<tarro::testing::TestPlayerWorld>(parts);
    player = world->makePlayer(nullptr);
    player->enter([&] {
      ScriptLibraries libraries;
      libraries.builtins = &scripts_core::builtinLibrary();
      player->avmCore = std::make_unique<PlayerAvmCore>(player, false, libraries);
    });
    toplevel = static_cast<PlayerAvmCore*>(player->avmCore.get())->toplevel();
    session = dynamic_cast<diag::TelemetrySession*>(player->telemetryObject());
    arrived();
  }
  void TearDown() override {
    tarro::testing::TestPlayerWorld::destroyPlayer(player);
    world.reset();
  }
  // "name=value" of the values that reached the peer since the last call.
  std::vector<std::string> arrived() {
    std::vector<std::string> out;
    if (!session) return out;
    session->flush();
    tlmtest::Bytes fresh(peer.received.begin() + long(seen), peer.received.end());
    seen = peer.received.size();
    for (const tlmtest::Message& m : decoder.decode(fresh)) {
      if (m.cls != ".value" || (m.name.rfind(".rend.", 0) != 0 && m.name.rfind(".3d.", 0) != 0)) continue;
      const diag::TlmValue* v = m.member("value");
      const double number = !v ? -1 : v->type() == diag::kTlmInteger ? v->asInt() : v->asDouble();
      out.push_back(m.name + "=" + std::to_string(int64_t(number)));
    }
    return out;
  }

  tlmtest::PeerEnd peer;
  tlmtest::TelemetryPeerScope scope{&peer};
  host::ScopedVirtualClock clock{0, 1.5e12};
  PlayerAvmParts parts;
  std::unique_ptr<tarro::testing::TestPlayerWorld> world;
  tarro::testing::TestPlayer* player = nullptr;
  korvex::Toplevel* toplevel = nullptr;
  diag::TelemetrySession* session = nullptr;
  tlmtest::Peer decoder;
  size_t seen = 0;
  Log log;
};

TEST_F(DeviceTelemetry, PresentsAreCounted) {
  ASSERT_NE(session, nullptr);
  RecordingDevice d(log, kProfileStandard);
  player->enter([&] {
    for (int i = 0; i < 3; i++) d.presentDevice(false, toplevel, nullptr);
  });
  EXPECT_EQ(arrived(), (std::vector<std::string>{".rend.brackow.present=0", ".rend.brackow.present=1",
                                                 ".rend.brackow.present=2"}));
}

TEST_F(DeviceTelemetry, OnlyChangedStatisticsGoOutInTheirOrder) {
  ASSERT_NE(session, nullptr);
  RecordingDevice d(log, kProfileStandard);
  player->enter([&] { d.reportResourceStatistics(toplevel); });
  EXPECT_EQ(arrived(), std::vector<std::string>{}) << "every value is still 0";
  Texture3DBase* t = d.createTexture(16, 16, 6, false, 0);
  ASSERT_TRUE(d.chargeResource(kResourceTexture, 192, 6));
  t->setChargedMemory(192);
  ASSERT_TRUE(d.chargeResource(kResourceVertexBuffer, 48));
  ASSERT_TRUE(d.countDrawCall());
  player->enter([&] { d.reportResourceStatistics(toplevel); });
  EXPECT_EQ(arrived(), (std::vector<std::string>{
                           ".3d.resource.drawCalls=1",
                           ".3d.resource.count.texture=1",
                           ".3d.resource.mem.texture=192",
                           ".3d.resource.count.vertexbuffer=1",
                           ".3d.resource.mem.vertexbuffer=48",
                           ".3d.resource.count.texture.compressed=1",
                           ".3d.resource.mem.texture.compressed=192",
                       }));
  t->release();
  player->enter([&] { d.reportResourceStatistics(toplevel); });
  EXPECT_EQ(arrived(), (std::vector<std::string>{
                           ".3d.resource.count.texture=0",
                           ".3d.resource.mem.texture=0",
                           ".3d.resource.count.texture.compressed=0",
                           ".3d.resource.mem.texture.compressed=0",
                       }));
  d.releaseResourceCharge(kResourceVertexBuffer, 48);
}

}  // namespace
}  // namespace stage3d_testing
