// The shader filter: a program that copies its input reproduces the source, evaluated at pixel centres,
// with the bounds grown by the extensions and the transparent border read beyond the source; bands of any
// width (groups of four and the rest) and bottom-up canvases.
#include "render/soft/filter_shader.h"

#include <gtest/gtest.h>

#include "render/soft/surface_canvas.h"

namespace coreplayer {
namespace {

using I = ShaderInstruction;

// out = sample(input, outCoord): the identity filter.
std::shared_ptr<const ShaderProgram> copyProgram() {
  std::vector<I> body = {
      {kShaderHeader, 0, 0, 0, 6, 0, 8, 0},  {kShaderCoordX, 0, 0, 0, 4, 0, 0, 0},
      {kShaderCoordY, 0, 0, 0, 5, 0, 0, 0},  {kShaderSample, 0, 15, 1, 0, 4, 5, 0},
      {kShaderOutput, 0, 15, 0, 0, 0, 0, 0}, {kShaderNextGroup},
  };
  std::vector<uint8_t> bytes = encodeShaderProgram(body);
  auto p = std::make_shared<ShaderProgram>();
  EXPECT_EQ(loadShaderProgram(bytes.data(), bytes.size(), p.get()), ShaderLoadStatus::kOk);
  return p;
}

uint32_t sourcePixel(int32_t x, int32_t y) {
  return 0xFF000000u | uint32_t(x * 20) << 16 | uint32_t(y * 30) << 8;
}

class ShaderFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    filter.environment.factory = &factory;
    filter.setShader(&shaderObject, copyProgram());
    for (int32_t y = 0; y < src.height(); y++)
      for (int32_t x = 0; x < src.width(); x++) *src.pixel32(x, y) = sourcePixel(x, y);
  }
  MemoryCanvasFactory factory;
  MemoryCanvas src{7, 3, kPixelArgb32};
  ShaderFilterCore filter;
  int shaderObject = 0;
};

TEST_F(ShaderFilterTest, WithoutExtensionsTheOutputIsTheSourceInGroupsOfFourAndTheRest) {
  for (bool bottomUp : {false, true}) {
    MemoryCanvas dst(7, 3, kPixelArgb32, bottomUp);
    ASSERT_TRUE(filter.apply(&src, {0, 7, 0, 3}, &dst, {0, 7, 0, 3}, {0, 7, 0, 3}, {}));
    for (int32_t y = 0; y < 3; y++)
      for (int32_t x = 0; x < 7; x++)
        EXPECT_EQ(*dst.pixel32(x, y), sourcePixel(x, y)) << x << "," << y << (bottomUp ? " bottom-up" : "");
  }
}

TEST_F(ShaderFilterTest, ExtensionsGrowTheBoundsAndReadTransparentBeyondTheSource) {
  filter.extendLeft = 10;
  filter.extendBottom = 2;
  SRECT grown;
  ASSERT_TRUE(filter.growBounds({0, 7, 0, 3}, {0, 7, 0, 3}, &grown, 1, {}));
  EXPECT_EQ(grown, (SRECT{-10, 7, 0, 5}));
  ASSERT_TRUE(filter.growBounds({0, 7, 0, 3}, {0, 7, 0, 3}, &grown, 20, {}));
  EXPECT_EQ(grown, (SRECT{-200, 7, 0, 43}));
  ASSERT_TRUE(filter.growBounds({0, 7, 0, 3}, {0, 7, 0, 3}, &grown, 1, {}));
  MemoryCanvas dst(17, 5, kPixelArgb32);
  for (int32_t y = 0; y < 5; y++)
    for (int32_t x = 0; x < 17; x++) *dst.pixel32(x, y) = 0x12345678u;
  ASSERT_TRUE(filter.apply(&src, {0, 7, 0, 3}, &dst, grown, {0, 7, 0, 3}, {}));
  for (int32_t y = 0; y < 5; y++)
    for (int32_t x = 0; x < 17; x++) {
      uint32_t want = x >= 10 && y < 3 ? sourcePixel(x - 10, y) : 0;
      EXPECT_EQ(*dst.pixel32(x, y), want) << x << "," << y;
    }
}

TEST_F(ShaderFilterTest, CoresWithTheSameShaderObjectAreEqualAndClonesShareTheProgram) {
  filter.extendTop = 3;
  std::unique_ptr<BitmapFilterCore> copy = filter.clone();
  auto& c = static_cast<ShaderFilterCore&>(*copy);
  EXPECT_EQ(c.program(), filter.program());
  EXPECT_EQ(c.extendTop, 3);
  c.extendTop = 9;
  EXPECT_TRUE(filter.equals(c));
  int other = 0;
  c.setShader(&other, copyProgram());
  EXPECT_FALSE(filter.equals(c));
  EXPECT_EQ(filter.legacyKind(), 0);
  EXPECT_STREQ(filter.className(), "vexil.filters.ShaderFilter");
}

TEST_F(ShaderFilterTest, WithoutAProgramOrA32BitTargetNothingIsWritten) {
  MemoryCanvas dst16(7, 3, kPixelRgb555);
  EXPECT_FALSE(filter.apply(&src, {0, 7, 0, 3}, &dst16, {0, 7, 0, 3}, {0, 7, 0, 3}, {}));
  ShaderFilterCore empty;
  empty.environment.factory = &factory;
  MemoryCanvas dst(7, 3, kPixelArgb32);
  EXPECT_FALSE(empty.apply(&src, {0, 7, 0, 3}, &dst, {0, 7, 0, 3}, {0, 7, 0, 3}, {}));
  EXPECT_EQ(*dst.pixel32(3, 1), 0u);
}

}  // namespace
}  // namespace coreplayer
