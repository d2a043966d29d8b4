// The sampler's pseudo-frames of the play tick over a real VM core: "[tincan]" is the innermost script frame
// while the NetConnections are serviced, and "[enter-frame]" at the start of the tick takes a sample that is
// due; without a sampler the tick pushes no frame. The pointer entries ("[mouseEvent]", "[touchEvent]",
// "[gestureEvent]") enter their frames too, and only while the player is not paused.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "player/core/avm/player_avm_core.h"
#include "player/core/player/mouse_dispatch.h"
#include "tests/player/test_player.h"
#include "vm/core/call_stack.h"
#include "vm/core/sampler.h"
#include "vm/lib/vm_string.h"

namespace {

using coreplayer::PlayerAvmCore;
using tarro::testing::TestPlayer;
using tarro::testing::TestPlayerWorld;

std::string innermostFrameName(korvex::AvmCore* core) {
  korvex::CallStackNode* node = core->callStack;
  if (!node) return "(none)";
  if (!node->pseudoName()) return "(unnamed)";
  korvex::StringUtf8Buffer b(node->pseudoName());
  return std::string(b.c_str(), size_t(b.length()));
}

class SamplerFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    player = world.makePlayer();
    player->enter([&] { player->avmCore = std::make_unique<PlayerAvmCore>(player, false); });
    core = static_cast<PlayerAvmCore*>(player->avmCore.get());
  }
  void TearDown() override {
    player->enter([&] { sampler.reset(); });
    TestPlayerWorld::destroyPlayer(player);
  }
  void attachSampler() {
    player->enter([&] { sampler = std::make_unique<korvex::Sampler>(core); });
  }

  TestPlayerWorld world;
  TestPlayer* player = nullptr;
  PlayerAvmCore* core = nullptr;
  std::unique_ptr<korvex::Sampler> sampler;
};

TEST_F(SamplerFramesTest, TheNetConnectionsAreServicedInsideTheTincanFrame) {
  world.parts.netConnections = true;
  std::string seen;
  world.parts.onServiceNetConnections = [&] { seen = innermostFrameName(core); };
  player->enter([&] { player->doIdle(false); });
  EXPECT_EQ(seen, "(none)");  // no sampler: no frame

  attachSampler();
  player->enter([&] {
    korvex::CallStackNode outer(core, core->internStringLatin1("[outer]"));
    player->doIdle(false);
    EXPECT_EQ(seen, "[tincan]");
    EXPECT_EQ(core->callStack, &outer);  // the frame left with the servicing
  });
}

TEST_F(SamplerFramesTest, TheTickStartTakesASampleThatIsDue) {
  attachSampler();
  sampler->setBufferFullCallback([] { return true; });  // a small buffer
  sampler->startSampling();
  ASSERT_TRUE(sampler->isActive());
  player->paused = true;  // the gate returns right after the frame
  player->enter([&] {
    korvex::CallStackNode outer(core, core->internStringLatin1("[outer]"));
    uint32_t before = 0;
    sampler->getSamples(&before);
    sampler->sampleDueFlag()->store(1);
    EXPECT_FALSE(player->prepareTick());
    uint32_t after = 0;
    sampler->getSamples(&after);
    EXPECT_GT(after, before);
    EXPECT_EQ(core->callStack, &outer);
  });
}

// Each pointer entry takes a sample that is due as it enters its frame, and leaves the call stack as it
// found it; a paused player returns before the frame, and without a sampler no sample is taken.
TEST_F(SamplerFramesTest, ThePointerEntriesTakeASampleThatIsDue) {
  using coreplayer::GestureEventData;
  using coreplayer::TouchEventData;
  const std::function<void()> entries[] = {
      [&] { player->dispatchMouseEvent(nullptr, coreplayer::kMouseMove, 10, 10, 1, nullptr); },
      [&] {
        TouchEventData touch;
        touch.stage = coreplayer::kTouchBegin;
        player->dispatchTouchEvent(nullptr, touch, nullptr);
      },
      [&] {
        GestureEventData gesture;
        gesture.type = "gesturePan";
        player->dispatchGestureEvent(nullptr, gesture, nullptr);
      },
  };
  attachSampler();
  sampler->setBufferFullCallback([] { return true; });
  sampler->startSampling();
  ASSERT_TRUE(sampler->isActive());
  int index = 0;
  for (const auto& entry : entries) {
    player->enter([&] {
      korvex::CallStackNode outer(core, core->internStringLatin1("[outer]"));
      uint32_t before = 0, after = 0;
      sampler->getSamples(&before);
      player->paused = true;
      sampler->sampleDueFlag()->store(1);
      entry();
      sampler->getSamples(&after);
      EXPECT_EQ(after, before) << "paused: entry " << index;
      player->paused = false;
      entry();
      sampler->getSamples(&after);
      EXPECT_GT(after, before) << "entry " << index;
      EXPECT_EQ(core->callStack, &outer);
    });
    index++;
  }
}

}  // namespace
