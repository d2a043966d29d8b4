// The player's render quality set by name: level and flags, the names read back, and names outside the
// table leaving everything as it was.
#include <gtest/gtest.h>

#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

TEST(RenderQuality, NamesSetLevelAndFlagsAndReadBackWithoutAutoOrLinear) {
  TestPlayerWorld world;
  TestPlayer* p = world.makePlayer();
  EXPECT_STREQ(p->qualityName(), "MEDIUM");

  ASSERT_TRUE(p->setQualityByName("AUTOHIGH"));
  EXPECT_EQ(p->frameQuality, 2);
  EXPECT_TRUE(p->autoQuality);
  EXPECT_STREQ(p->qualityName(), "HIGH");
  EXPECT_EQ(p->highQuality(), 1);

  ASSERT_TRUE(p->setQualityByName("16X16LINEAR"));
  EXPECT_TRUE(p->linearQuality);
  EXPECT_FALSE(p->autoQuality);
  EXPECT_STREQ(p->qualityName(), "16X16");
  EXPECT_EQ(p->highQuality(), 0);

  ASSERT_TRUE(p->setQualityByName("best"));
  EXPECT_STREQ(p->qualityName(), "BEST");
  EXPECT_EQ(p->highQuality(), 2);
  EXPECT_FALSE(p->linearQuality);

  EXPECT_FALSE(p->setQualityByName("ULTRA"));
  EXPECT_FALSE(p->setQualityByName(nullptr));
  EXPECT_STREQ(p->qualityName(), "BEST");

  p->frameQuality = 7;
  EXPECT_EQ(p->qualityName(), nullptr);
  p->closeProtected();
}

}  // namespace
}  // namespace tarro::testing
