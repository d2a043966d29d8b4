// The texture format table adjusted to a device: BGRA uploads, 16-bit storage, and the table on the software
// driver (whose quirks clear the BGRA capability).
#include <gtest/gtest.h>

#include "render/gl/renderer/texture_formats.h"
#include "tests/render/gl/renderer/renderer_test_world.h"

namespace coreplayer {
namespace {

using namespace host::gfx;

TEST(TextureFormats, BgraUploadsClearTheSwapOfTheBgraRowsAndThePaletteRows) {
  GLTextureFormatTable t;
  t.init(false, true, 2048);
  for (int32_t id : {11, 12}) {
    EXPECT_EQ(t.row(id).internalFormat, GL_BGRA_EXT) << id;
    EXPECT_EQ(t.row(id).format, GL_BGRA_EXT) << id;
    EXPECT_EQ(t.row(id).swapRedBlue, 0) << id;
  }
  for (int32_t id : {0, 1, 2, 3}) {
    EXPECT_EQ(t.row(id).storageRow, 11) << id;
    EXPECT_EQ(t.row(id).swapRedBlue, 0) << id;
  }
  // Internal format GL_RGB: not a BGRA row.
  EXPECT_EQ(t.row(10).format, GL_RGBA);
  EXPECT_EQ(t.row(10).swapRedBlue, 1);
  EXPECT_EQ(t.maxTextureSize, 2048);
}

TEST(TextureFormats, SixteenBitStorageHoldsThePaletteAndBgraRowsAs4444) {
  GLTextureFormatTable t;
  t.init(true, false, 1024);
  for (int32_t id : {0, 1, 2, 3, 11, 12}) {
    EXPECT_EQ(t.row(id).storageRow, 4) << id;
    EXPECT_EQ(t.row(id).swapRedBlue, 0) << id;  // row 4's
  }
  EXPECT_EQ(t.row(10).storageRow, 10);
  EXPECT_EQ(t.row(7).storageRow, 8);
  EXPECT_EQ(t.row(16), (GLTextureFormat{0, 0, 0, 16, 0, 0}));
  EXPECT_EQ(t.row(-3), t.row(16));
}

class TextureFormatsOnTheDriver : public testing::RendererWorld {};

TEST_F(TextureFormatsOnTheDriver, AreTheInitialTable) {
  for (int32_t id = 0; id < kTextureFormatRows; id++)
    EXPECT_EQ(renderer->textureFormats().row(id), kInitialTextureFormats[id]) << id;
  EXPECT_EQ(renderer->textureFormats().maxTextureSize, context->renderInterface()->maxTextureSize);
  EXPECT_GT(renderer->textureFormats().maxTextureSize, 0);
  EXPECT_TRUE(renderer->formatSwapsRedBlue(11));
  EXPECT_FALSE(renderer->formatSwapsRedBlue(15));
}

}  // namespace
}  // namespace coreplayer
