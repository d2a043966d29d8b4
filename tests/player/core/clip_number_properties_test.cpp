// Numeric built-in clip properties applied to a display node: twips, alpha multipliers, the version-4
// matrix arithmetic with its tolerance, visibility and the player-wide quality.
#include <gtest/gtest.h>

#include <cmath>

#include "player/core/legacy/clip_properties.h"
#include "player/movie/node/sobject.h"
#include "tests/player/test_player.h"

namespace tarro::testing {
namespace {

using namespace coreplayer;

class VersionPlayer : public TestPlayer {
 public:
  using TestPlayer::TestPlayer;
  int32_t runningActionVersion() const override { return actionVersion; }
  int32_t actionVersion = 0;
};

class ClipNumberPropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p = CorePlayer::make<VersionPlayer>(world.globals.get(), world.gc.get());
    node = SObject::create(world.gc.get());
    node->flags |= SObject::kVisible;
  }
  void TearDown() override {
    node = nullptr;
    p->closeProtected();
  }
  void set(int32_t index, double value) { p->setClipNumberPropertyByIndex(node, index, value); }

  TestPlayerWorld world;
  VersionPlayer* p = nullptr;
  SObject* node = nullptr;
};

TEST_F(ClipNumberPropertiesTest, PositionsStoreTruncatedTwipsAndMarkOnlyChanges) {
  set(kPropX, 10.57);
  EXPECT_EQ(node->matrix().tx, 211);
  EXPECT_TRUE(node->flags & 0x100000);
  EXPECT_TRUE(node->flags & SObject::kScriptControlled);
  set(kPropY, std::nan(""));
  EXPECT_EQ(node->matrix().ty, 0);
  node->flags &= ~uint32_t{0x100000};
  set(kPropX, 10.55);
  EXPECT_FALSE(node->flags & 0x100000) << "211 twips again";
}

TEST_F(ClipNumberPropertiesTest, AlphaStoresAnEightEightMultiplier) {
  set(kPropAlpha, 50);
  EXPECT_EQ(node->colorTransform().alphaMul, 128);
  EXPECT_EQ(node->colorTransform().flags, ColorTransform::kHasMultiply);
  set(kPropAlpha, 100);
  EXPECT_EQ(node->colorTransform().flags, 0) << "back to the identity";
}

TEST_F(ClipNumberPropertiesTest, NegativeSizesAndUnknownIndexesChangeNothing) {
  const MATRIX before = node->matrix();
  for (int32_t index : {4, 5, 11, 12, 13, 14, 15, 19, 20, 40}) set(index, 3);
  EXPECT_FALSE(node->flags & SObject::kScriptControlled);
  for (int32_t index : {kPropWidth, kPropHeight}) set(index, -5);
  EXPECT_EQ(node->matrix().a, before.a);
  EXPECT_EQ(node->matrix().d, before.d);
}

TEST_F(ClipNumberPropertiesTest, VersionFourScaleAndRotationWorkOnTheMatrix) {
  p->actionVersion = 4;
  auto fixed = [](double v) { return std::lround(v * 65536); };
  set(kPropXScale, 100.01);
  EXPECT_EQ(fixed(node->matrix().getA()), 0x10000) << "below the tolerance";
  set(kPropXScale, 150);
  EXPECT_EQ(fixed(node->matrix().getA()), 98304);
  set(kPropYScale, 50);
  EXPECT_EQ(fixed(node->matrix().getD()), 32768);
  set(kPropRotation, 90);
  EXPECT_NEAR(fixed(node->matrix().getA()), 0, 2);
  EXPECT_NEAR(fixed(node->matrix().getB()), 98304, 2);
  EXPECT_NEAR(fixed(node->matrix().getC()), -32768, 2);
  EXPECT_NEAR(fixed(node->matrix().getD()), 0, 2);
}

TEST_F(ClipNumberPropertiesTest, VisibilityFlipsTheFlagAndTheSurfaceBit) {
  set(kPropVisible, 0);
  EXPECT_FALSE(node->flags & SObject::kVisible);
  EXPECT_TRUE(node->flags & SObject::kSurfaceChanged);
  EXPECT_FALSE(node->flags & SObject::kScriptControlled);
  set(kPropVisible, 1);
  EXPECT_TRUE(node->flags & SObject::kVisible);
}

TEST_F(ClipNumberPropertiesTest, HighQualitySetsLevelAndBestAndClearsAuto) {
  ASSERT_TRUE(p->setQualityByName("AUTOMEDIUM"));
  set(kPropHighQuality, 2);
  EXPECT_STREQ(p->qualityName(), "BEST");
  EXPECT_EQ(p->highQuality(), 2);
  EXPECT_FALSE(p->autoQuality);
  p->autoQuality = true;
  set(kPropHighQuality, 2);
  EXPECT_FALSE(p->autoQuality);
  set(kPropHighQuality, 1);
  EXPECT_STREQ(p->qualityName(), "HIGH");
  set(kPropHighQuality, 0);
  EXPECT_STREQ(p->qualityName(), "LOW");
}

}  // namespace
}  // namespace tarro::testing
