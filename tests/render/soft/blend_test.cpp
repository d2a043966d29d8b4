#include <gtest/gtest.h>

#include "render/soft/blend.h"

namespace coreplayer {
namespace {

// b, g, r, a
RPixel px(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
  return {g << 16 | b, a << 16 | r};
}
RPixel grey(uint32_t v, uint32_t a) {
  return px(v, v, v, a);
}

TEST(Blend, ModeArithmetic) {
  struct Case {
    uint8_t mode;
    RPixel s, d, want;
  } cases[] = {
      {kBlendOverlay, grey(255, 255), grey(255, 255), grey(254, 255)},
      {kBlendMultiply, px(10, 120, 200, 255), grey(255, 255), px(10, 120, 200, 255)},
      {kBlendMultiply, px(10, 60, 100, 128), grey(0, 0), px(10, 60, 100, 128)},
      {kBlendAdd, grey(200, 255), grey(100, 255), grey(255, 255)},
      {kBlendAlpha, grey(0, 128), grey(255, 255), grey(128, 128)},
      {kBlendErase, grey(0, 255), px(30, 40, 50, 255), grey(0, 0)},
      {kBlendSubtract, grey(50, 255), px(30, 100, 200, 128), px(0, 50, 150, 255)},
      {kBlendScreen, grey(0, 255), grey(77, 255), grey(77, 255)},
      {kBlendDifference, grey(255, 255), grey(55, 255), grey(200, 255)},
      {kBlendInvert, grey(0, 255), grey(55, 255), grey(200, 255)},
      {kBlendLighten, grey(100, 255), grey(150, 255), grey(150, 255)},
      {kBlendDarken, grey(100, 255), grey(150, 255), grey(100, 255)},
      {kBlendHardlight, grey(0, 255), grey(200, 255), grey(0, 255)},
      {kBlendNormal, grey(64, 128), grey(200, 255), grey(164, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
    EXPECT_EQ(blendPixel(c.s, c.d, c.mode, nullptr), c.want);
    RPixel out[5] = {c.d, c.d, c.d, c.d, c.d};
    RPixel src[5] = {c.s, c.s, c.s, c.s, c.s};
    blendSpan(src, out, 5, c.mode, false, nullptr);
    EXPECT_EQ(out[4], c.want);
    RPixel one = c.d;
    blendSpan(&c.s, &one, 1, c.mode, true, nullptr);
    EXPECT_EQ(one, c.want);
  }
}

class Counting : public BlendShader {
 public:
  void blend(const RPixel*, RPixel* out, int count, bool constant) override {
    groups.push_back(count);
    constantSeen = constant;
    for (int i = 0; i < count; i++) out[i] = grey(9, 9);
  }
  std::vector<int> groups;
  bool constantSeen = false;
};

TEST(Blend, ShaderMode) {
  RPixel src[7] = {}, out[7] = {};
  Counting shader;
  blendSpan(src, out, 7, kBlendShader, false, &shader);
  EXPECT_EQ(shader.groups, (std::vector<int>{4, 3}));
  EXPECT_EQ(out[6], grey(9, 9));
  // Without a shader: normal in spans, the marker pixel for one pixel.
  RPixel o = grey(0, 255);
  blendSpan(src, &o, 1, kBlendShader, false, nullptr);
  EXPECT_EQ(o, grey(0, 255));
  EXPECT_EQ(blendPixel(grey(1, 255), grey(2, 255), kBlendShader, nullptr), px(255, 255, 0, 0));
}

TEST(Blend, LevelTables) {
  RLevelTransform fade, red;
  fade.transform.alphaMul = 128;
  fade.transform.updateFlags();
  red.transform.redMul = 0;
  red.transform.updateFlags();
  RLevelTransform identity;
  RLayerPath path;
  path.levelCount = 3;
  path.levelTransform[0] = &fade;
  path.levelTransform[1] = &identity;
  path.levelTransform[2] = &red;
  path.prepareTables();
  EXPECT_NE(path.levelTable(0), nullptr);
  EXPECT_EQ(path.levelTable(1), nullptr);
  // From level 0 deeper: the fade, then (identity skipped) the red table, then nothing.
  path.cursor = RLayerPath::kDeeperLevels | 0;
  int it = 0;
  EXPECT_EQ(path.nextLevelTable(&it), fade.table.get());
  EXPECT_EQ(path.nextLevelTable(&it), red.table.get());
  EXPECT_EQ(path.nextLevelTable(&it), nullptr);
  RPixel p = px(100, 100, 100, 255);
  path.applyTables(&p, 1);
  EXPECT_EQ(p, px(50, 50, 0, 127));
  // Without bit 7 only the cursor level.
  path.cursor = 2;
  EXPECT_EQ(path.nextLevelTable(&it), red.table.get());
}

}  // namespace
}  // namespace coreplayer
