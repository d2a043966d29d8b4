// The native text input's settings record: its values at construction, its visibility from the running
// content's compatibility bit, the strings it keeps alive as a collector root and releases once.
#include "platform/services/stagetext/stage_text_cache.h"

#include <gtest/gtest.h>

#include <memory>

#include "player/core/avm/player_avm_core.h"
#include "tests/natives/support/natives_world.h"
#include "vm/lib/vm_string.h"

namespace natives_testing {
namespace {

using stagetext::StageTextCache;

class StageTextCacheTest : public NativesWorld {};

TEST_F(StageTextCacheTest, AFreshCacheHoldsTheDefaults) {
  run([&] {
    const coreplayer::PlayerCompatibilityFlags content = coreplayer::PlayerAvmCore::newCompatibilityFlags(10);
    StageTextCache cache(player->gc, &content);
    EXPECT_EQ(cache.textAlign, 4) << "start";
    EXPECT_EQ(cache.softKeyboardType, 0) << "default";
    EXPECT_EQ(cache.autoCapitalize, 0) << "none";
    EXPECT_EQ(cache.returnKeyLabel, 0) << "default";
    EXPECT_EQ(cache.maxChars, 0u);
    EXPECT_EQ(cache.scriptColor(), 0u) << "black";
    EXPECT_EQ(cache.color, 0xFF000000u);
    EXPECT_EQ(cache.fontFamily.get(), nullptr);
    EXPECT_EQ(cache.locale.get(), nullptr);
    EXPECT_EQ(cache.third.get(), nullptr);
    EXPECT_EQ(cache.fontSize, 0);
    EXPECT_EQ(cache.backgroundColor, 0xFFFFFFFFu);
    EXPECT_EQ(cache.borderColor, 0xFF000000u);
    EXPECT_EQ(cache.flags & ~StageTextCache::kVisible, 0u) << "no other flag";
  });
}

TEST_F(StageTextCacheTest, VisibleStartsTrueExactlyWithTheCompatibilityBit) {
  struct Case {
    uint64_t playerMask;
    bool visible;
  };
  const Case cases[] = {
      {uint64_t{1} << StageTextCache::kVisibleCompatibilityBit, true},
      {~(uint64_t{1} << StageTextCache::kVisibleCompatibilityBit), false},
      {0, false},
  };
  run([&] {
    for (const Case& c : cases) {
      coreplayer::PlayerCompatibilityFlags flags = coreplayer::PlayerAvmCore::newCompatibilityFlags(10);
      flags.playerMask = c.playerMask;
      StageTextCache cache(player->gc, &flags);
      EXPECT_EQ((cache.flags & StageTextCache::kVisible) != 0, c.visible) << std::hex << c.playerMask;
    }
    StageTextCache outside(player->gc, nullptr);
    EXPECT_EQ(outside.flags, 0u) << "no content runs";
  });
}

// The strings stay alive while the cache (a root outside the collected heap) keeps them, and each count
// returns to where it was once the cache goes.
TEST_F(StageTextCacheTest, TheCacheKeepsItsStringsAndReleasesThemOnce) {
  run([&] {
    korvex::String* family = core->newStringLatin1("Helvetica");
    korvex::String* locale = core->newStringLatin1("en");
    keep[2] = family;
    keep[3] = locale;
    const uint32_t familyBefore = family->refCount(), localeBefore = locale->refCount();
    {
      auto cache = std::make_unique<StageTextCache>(player->gc, nullptr);
      cache->fontFamily = family;
      cache->locale = locale;
      EXPECT_EQ(family->refCount(), familyBefore + 1);
      EXPECT_EQ(locale->refCount(), localeBefore + 1);
    }
    EXPECT_EQ(family->refCount(), familyBefore);
    EXPECT_EQ(locale->refCount(), localeBefore);
  });
}

}  // namespace
}  // namespace natives_testing
