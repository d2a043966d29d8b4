// GL textures on the software driver: allocation clamped to the maximum size, uploads handed to GL as they
// are or converted and scaled (what reaches GL is recorded; the pixels are read back), the unpack state,
// repeated allocation, release, and fills through a pooled target.
#include <gtest/gtest.h>

#include <vector>

#include "render/gl/renderer/gl_texture.h"
#include "tests/render/gl/renderer/renderer_test_world.h"

namespace coreplayer {
namespace {

using namespace host::gfx;

class GLTextures : public testing::RendererWorld {
 protected:
  void SetUp() override {
    RendererWorld::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    texture = renderer->createTexture(&owner);
  }
  void TearDown() override {
    if (texture) texture->release(renderer, false);
    RendererWorld::TearDown();
  }
  // Format 15 pixels whose red and green bytes are the column (low, high) and blue the row.
  static std::vector<uint8_t> gradient(int32_t w, int32_t h, int32_t stride) {
    std::vector<uint8_t> px(size_t(stride) * size_t(h));
    for (int32_t y = 0; y < h; y++)
      for (int32_t x = 0; x < w; x++) {
        uint8_t* p = &px[size_t(y) * size_t(stride) + size_t(x) * 4];
        p[0] = uint8_t(x), p[1] = uint8_t(x >> 8), p[2] = uint8_t(y), p[3] = 255;
      }
    return px;
  }
  testing::TextureOwner owner;
  std::unique_ptr<GLTexture> texture;
};

TEST_F(GLTextures, AWideRequestIsClampedAndItsUploadShrunkByNearestNeighbour) {
  renderer->setMaxTextureSize(2048);
  GLCallRecorder r;
  ASSERT_TRUE(texture->allocate(renderer, 3000, 10, kPixelRgba8888));
  auto images = r.callsNamed("glTexImage2D");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].intArg(3), 2048);
  EXPECT_EQ(images[0].intArg(4), 10);
  EXPECT_EQ(texture->requestedWidth(), 3000);
  const auto px = gradient(3000, 10, 3000 * 4);
  r.clear();
  ASSERT_TRUE(texture->upload(renderer, 0, 0, 3000, 10, px.data(), 3000 * 4, kPixelRgba8888, nullptr));
  images = r.callsNamed("glTexImage2D");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_NE(images[0].pointerArg(8), px.data()) << "converted";
  const auto back = readTexture(texture->name(), 2048, 10);
  for (int32_t x : {0, 1, 1000, 2047}) {
    const int32_t source = int32_t((int64_t{x} * (3000 * 256 / 2048)) >> 8);
    const uint8_t* p = &back[size_t(9 * 2048 + x) * 4];
    EXPECT_EQ(p[0] | p[1] << 8, source) << x;
    EXPECT_EQ(p[2], 9);
  }
}

TEST_F(GLTextures, TightRowsGoToGLAsTheyAreWholeOrAsASubImage) {
  ASSERT_TRUE(texture->allocate(renderer, 8, 4, kPixelRgba8888));
  const auto px = gradient(8, 4, 32);
  GLCallRecorder r;
  ASSERT_TRUE(texture->upload(renderer, 0, 0, 8, 4, px.data(), 32, kPixelRgba8888, nullptr));
  auto images = r.callsNamed("glTexImage2D");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].pointerArg(8), px.data());
  EXPECT_TRUE(r.callsNamed("glTexSubImage2D").empty());
  r.clear();
  ASSERT_TRUE(texture->upload(renderer, 1, 0, 7, 4, px.data(), 28, kPixelRgba8888, nullptr));
  EXPECT_TRUE(r.callsNamed("glTexImage2D").empty());
  auto sub = r.callsNamed("glTexSubImage2D");
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_EQ(sub[0].intArg(2), 1);
  EXPECT_EQ(sub[0].intArg(4), 7);
}

TEST_F(GLTextures, PaddedRowsUseTheRowLengthOrAreConverted) {
  ASSERT_TRUE(texture->allocate(renderer, 8, 4, kPixelRgba8888));
  const int32_t stride = 8 * 4 + 16;
  const auto px = gradient(8, 4, stride);
  for (bool subimage : {true, false}) {
    renderer->setUnpackSubimage(subimage);
    GLCallRecorder r;
    ASSERT_TRUE(texture->upload(renderer, 0, 0, 8, 4, px.data(), stride, kPixelRgba8888, nullptr));
    std::vector<int64_t> rowLengths;
    for (const GLCall& c : r.callsNamed("glPixelStorei"))
      if (c.intArg(0) == GL_UNPACK_ROW_LENGTH) rowLengths.push_back(c.intArg(1));
    const auto images = r.callsNamed("glTexImage2D");
    ASSERT_EQ(images.size(), 1u);
    if (subimage) {
      EXPECT_EQ(rowLengths, (std::vector<int64_t>{stride / 4, 0}));
      EXPECT_EQ(images[0].pointerArg(8), px.data());
    } else {
      EXPECT_TRUE(rowLengths.empty());
      EXPECT_NE(images[0].pointerArg(8), px.data());
    }
    const auto back = readTexture(texture->name(), 8, 4);
    EXPECT_EQ(back[(3 * 8 + 5) * 4 + 0], 5) << subimage;
    EXPECT_EQ(back[(3 * 8 + 5) * 4 + 2], 3) << subimage;
  }
}

TEST_F(GLTextures, TheUnpackAlignmentDividesAddressAndRowBytes) {
  struct Case {
    uintptr_t address;
    int64_t rowBytes;
    int32_t alignment;
  };
  for (const Case& c : {Case{0x1004, 12, 4}, Case{0x1000, 16, 8}, Case{0x1000, 6, 2}, Case{0x1001, 16, 1},
                        Case{0x1000, 3, 1}, Case{0x1002, 8, 2}})
    EXPECT_EQ(unpackAlignmentFor(c.address, c.rowBytes), c.alignment) << c.address << " " << c.rowBytes;
  // Through an upload: 3-byte pixels, 3 of them a row, converted from format 9 to itself tight: 9-byte rows.
  ASSERT_TRUE(texture->allocate(renderer, 3, 2, kPixelRgb888));
  std::vector<uint8_t> px(9 * 2 + 1, 200);
  GLCallRecorder r;
  ASSERT_TRUE(texture->upload(renderer, 0, 0, 3, 2, px.data() + 1, 9, kPixelRgb888, nullptr));
  for (const GLCall& c : r.callsNamed("glPixelStorei"))
    if (c.intArg(0) == GL_UNPACK_ALIGNMENT) EXPECT_EQ(c.intArg(1), 1);
}

TEST_F(GLTextures, AllocationReleaseAndContextLoss) {
  ASSERT_TRUE(texture->allocate(renderer, 16, 16, kPixelBgra8888));
  const GLuint name = texture->name();
  {
    GLCallRecorder r;
    EXPECT_TRUE(texture->allocate(renderer, 16, 16, kPixelBgra8888));
    EXPECT_TRUE(r.calls().empty());
    // Format 12 is stored as row 12, not 11: storage again, under the same name.
    EXPECT_TRUE(texture->allocate(renderer, 16, 16, kPixelBgra8888b));
    EXPECT_EQ(r.callsNamed("glTexImage2D").size(), 1u);
    EXPECT_TRUE(r.callsNamed("glGenTextures").empty());
  }
  EXPECT_EQ(texture->name(), name);
  {
    GLCallRecorder r;
    EXPECT_FALSE(texture->allocate(renderer, 16, 16, kPixelNoFormat));
    EXPECT_EQ(r.callsNamed("glDeleteTextures").size(), 1u);
    EXPECT_EQ(texture->name(), 0u);
    EXPECT_EQ(texture->storageRow(), kPixelNoFormat);
    EXPECT_FALSE(texture->allocate(renderer, 0, 16, kPixelBgra8888));
    EXPECT_FALSE(texture->upload(renderer, 0, 0, 1, 1, nullptr, 4, kPixelBgra8888, nullptr));
  }
  ASSERT_TRUE(texture->allocate(renderer, 4, 4, kPixelBgra8888));
  const GLuint kept = texture->name();
  {
    GLCallRecorder r;
    texture->release(renderer, true);
    EXPECT_TRUE(r.callsNamed("glDeleteTextures").empty());
    EXPECT_FALSE(texture->isValid());
  }
  gl().glDeleteTextures(1, &kept);
}

TEST_F(GLTextures, AFillReadsBackAsItsColourThroughAPooledSingleSampleTarget) {
  ASSERT_TRUE(texture->allocate(renderer, 16, 8, kPixelRgba8888));
  const auto px = gradient(16, 8, 64);
  ASSERT_TRUE(texture->upload(renderer, 0, 0, 16, 8, px.data(), 64, kPixelRgba8888, nullptr));
  GLCallRecorder r;
  ASSERT_TRUE(texture->fill(renderer, SRECT{2, 6, 1, 3}, 0xFF204080));
  EXPECT_EQ(r.callsNamed("glClear").size(), 1u);
  ASSERT_EQ(renderer->targetPool(true).size(), 1u);
  EXPECT_TRUE(renderer->targetPool(false).empty());
  const auto back = readTexture(texture->name(), 16, 8);
  for (int32_t y = 0; y < 8; y++)
    for (int32_t x = 0; x < 16; x++) {
      const uint8_t* p = &back[size_t(y * 16 + x) * 4];
      const bool inside = x >= 2 && x < 6 && y >= 1 && y < 3;
      if (inside) {
        EXPECT_EQ((std::vector<uint8_t>{p[0], p[1], p[2], p[3]}),
                  (std::vector<uint8_t>{0x20, 0x40, 0x80, 0xFF}))
            << x << "," << y;
      } else {
        EXPECT_EQ(p[0], uint8_t(x)) << x << "," << y;
        EXPECT_EQ(p[2], uint8_t(y)) << x << "," << y;
      }
    }
}

TEST_F(GLTextures, BindingSetsTheFilterOnlyWhenItChanges) {
  EXPECT_FALSE(texture->bind(renderer, 0, 2)) << "no name";
  ASSERT_TRUE(texture->allocate(renderer, 4, 4, kPixelRgba8888));
  GLCallRecorder r;
  ASSERT_TRUE(texture->bind(renderer, 1, 2));
  ASSERT_TRUE(texture->bind(renderer, 1, 2));
  const auto params = r.callsNamed("glTexParameteri");
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0].intArg(2), GL_LINEAR);
  EXPECT_EQ(r.callsNamed("glActiveTexture")[0].intArg(0), GL_TEXTURE1);
  EXPECT_TRUE(texture->used());
  r.clear();
  ASSERT_TRUE(texture->bind(renderer, 1, 0));
  EXPECT_EQ(r.callsNamed("glTexParameteri").size(), 2u);
  texture->unbind(renderer, 1);
}

// The 1555 layouts keep alpha in bit 15, GL's 5551 word in bit 0: their uploads are repacked (a fault of the
// table, whose rows 5 and 6 would otherwise hand GL the source words).
TEST_F(GLTextures, SixteenBitLayoutsReachGLWithTheirColours) {
  // One pixel of each 16-bit layout: opaque pure red where the layout has alpha.
  struct Case {
    int32_t id;
    uint16_t word;
  };
  for (const Case& c :
       {Case{kPixelRgba4444, 0xF00F}, Case{kPixelArgb1555, 0xFC00}, Case{kPixelArgb1555b, 0xFC00},
        Case{kPixelXrgb1555, 0x7C00}, Case{kPixelRgb565, 0xF800}}) {
    ASSERT_TRUE(texture->allocate(renderer, 4, 1, c.id));
    const uint16_t row[4] = {c.word, c.word, c.word, c.word};
    ASSERT_TRUE(
        texture->upload(renderer, 0, 0, 4, 1, reinterpret_cast<const uint8_t*>(row), 8, c.id, nullptr));
    const auto back = readTexture(texture->name(), 4, 1);
    EXPECT_EQ((std::vector<uint8_t>{back[0], back[1], back[2], back[3]}),
              (std::vector<uint8_t>{255, 0, 0, 255}))
        << "layout " << c.id;
  }
}

// Opaque red in every layout reads back as red, or as blue where the row keeps red and blue exchanged. The
// opaque 32-bit rows are held as RGBA (GL takes no internal format that differs from the pixel format), their
// ignored byte made opaque.
TEST_F(GLTextures, EveryLayoutUploadsItsColour) {
  uint8_t palette[256 * 4] = {};
  for (int index : {1, 3, 15, 255}) palette[index * 4 + 2] = palette[index * 4 + 3] = 255;
  const std::vector<std::vector<uint8_t>> red = {
      {0xFF},       {0xFF},          {0xFF, 0xFF},     {255, 255, 255, 255},  // palette indices 1, 3, 15, 255
      {0x0F, 0xF0}, {0x00, 0xFC},    {0x00, 0xFC},     {0x00, 0x7C},         {0x00, 0xF8},
      {255, 0, 0},  {0, 0, 255, 0},  {0, 0, 255, 255}, {0, 0, 255, 255},     {255, 0, 0, 0},
      {},           {255, 0, 0, 255}};
  for (int32_t id = 0; id < 16; id++) {
    if (id == kPixelAlpha8) continue;  // an alpha texture cannot be a colour attachment to read back
    std::vector<uint8_t> row;
    const int32_t width = id < 3 ? 8 >> id : 4;
    while (row.size() < (id < 3 ? 1u : 4u * red[size_t(id)].size()))
      row.insert(row.end(), red[size_t(id)].begin(), red[size_t(id)].end());
    row.resize(id < 3 ? 1 : row.size());
    ASSERT_TRUE(texture->allocate(renderer, width, 1, id));
    EXPECT_TRUE(texture->upload(renderer, 0, 0, width, 1, row.data(), int64_t(row.size()), id, palette))
        << id;
    const auto back = readTexture(texture->name(), width, 1);
    const std::vector<uint8_t> want = renderer->formatSwapsRedBlue(id) ? std::vector<uint8_t>{0, 0, 255, 255}
                                                                       : std::vector<uint8_t>{255, 0, 0, 255};
    EXPECT_EQ((std::vector<uint8_t>{back[0], back[1], back[2], back[3]}), want) << "layout " << id;
    EXPECT_EQ((std::vector<uint8_t>{back[size_t(width - 1) * 4], back[size_t(width - 1) * 4 + 3]}),
              (std::vector<uint8_t>{want[0], want[3]}))
        << "layout " << id;
  }
}

}  // namespace
}  // namespace coreplayer
