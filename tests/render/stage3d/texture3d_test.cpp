// Residency, creation checks, pixel conversions and copies, and upload ranges with index bounds.
#include "render/stage3d/texture3d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/stage3d/pixel_convert.h"
#include "render/stage3d/upload_ranges.h"
#include "tests/render/stage3d/support/recording_device.h"
#include "vm/gc/fixed_malloc.h"
#include "vm/lib/texture_compress.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;

class TextureWorld : public ::testing::Test {
 protected:
  Log log;
  RecordingDevice d{log, kProfileStandard};
};

using TextureResidency = TextureWorld;

TEST_F(TextureResidency, StreamingLevelsHoldTheBaseLevelBack) {
  auto* t = static_cast<Texture3DResource*>(d.createTexture(256, 64, 1, false, 2));
  EXPECT_EQ(t->baseLevel, -1);
  t->markAllLevelsMissing();
  EXPECT_EQ(t->missingLevels, 0x1FFu) << "9 levels";
  for (uint32_t level = 8; level >= 3; level--) {
    t->levelBeingUploaded = level;
    t->markLevelResident();
    EXPECT_EQ(t->baseLevel, -1) << level;
  }
  const int32_t after[] = {2, 1, 0};
  for (int32_t level : after) {
    t->levelBeingUploaded = uint32_t(level);
    t->markLevelResident();
    EXPECT_EQ(t->baseLevel, level);
  }
  t->release();

  auto* u = static_cast<Texture3DResource*>(d.createTexture(4, 4, 1, false, 0));
  u->markAllLevelsMissing();
  EXPECT_EQ(u->baseLevel, 0) << "without streaming levels";
  u->levelBeingUploaded = 0;
  u->markLevelResident();
  EXPECT_TRUE(u->isComplete(true));
  EXPECT_FALSE(u->isComplete(false));
  u->levelBeingUploaded = 1;
  u->markLevelResident();
  EXPECT_FALSE(u->isComplete(false));
  u->levelBeingUploaded = 2;
  u->markLevelResident();
  EXPECT_TRUE(u->isComplete(false));
  u->release();
}

TEST_F(TextureResidency, CubeFacesCombine) {
  auto* c = static_cast<CubeTexture3DResource*>(d.createCubeTexture(4, 1, false, 0));
  c->markAllLevelsMissing();
  for (uint32_t face = 0; face < 5; face++) c->markAllLevelsResident(face);
  EXPECT_EQ(c->missingLevelsUnion, 0x7u) << "face 5 still missing";
  EXPECT_FALSE(c->isComplete(true));
  c->markAllLevelsResident(6);
  EXPECT_EQ(c->missingLevelsUnion, 0x7u) << "face 6 is ignored";
  c->faceBeingUploaded = 5;
  for (uint32_t level = 0; level < 2; level++) {
    c->levelBeingUploaded = level;
    c->markLevelResident();
  }
  EXPECT_EQ(c->missingLevelsUnion, 0x4u);
  EXPECT_TRUE(c->isComplete(true));
  EXPECT_FALSE(c->isComplete(false));
  c->release();
}

TEST_F(TextureResidency, EncodingsCreationChecksAndTables) {
  struct Encoding {
    uint32_t format, after;
  } encodings[] = {{12, 11}, {6, 1}, {13, 11}, {8, 1}, {15, 11}, {14, 1}};
  for (const Encoding& e : encodings) {
    Texture3DBase* t = d.createTexture(4, 4, e.format, false, 0);
    t->setCompressedEncoding(0);
    EXPECT_EQ(t->format, e.after) << e.format;
    t->release();
  }
  struct Creation {
    const char* name;
    Texture3DBase* texture;
    bool passes;
  } creations[] = {
      {"rectangle of format 12", d.createRectangleTexture(100, 30, 12, false), true},
      {"rectangle of format 6", d.createRectangleTexture(100, 30, 6, false), false},
      {"rectangle at the back-buffer size", d.createRectangleTexture(4096, 8, 1, false), true},
      {"rectangle past both limits", d.createRectangleTexture(4097, 8, 1, false), false},
      {"2D at the texture limit", d.createTexture(4096, 1, 1, false, 0), true},
      {"2D past it", d.createTexture(4097, 1, 1, false, 0), false},
      {"2D of no size", d.createTexture(0, 4, 1, false, 0), false},
      {"2D of format 16", d.createTexture(4, 4, 16, false, 0), false},
      {"cube of 1024", d.createCubeTexture(1024, 1, false, 0), true},
      {"cube of 1025", d.createCubeTexture(1025, 1, false, 0), false},
  };
  for (const Creation& c : creations) {
    EXPECT_EQ(c.texture->checkCreation(), c.passes) << c.name;
    c.texture->release();
  }
  EXPECT_EQ(mipLevelCount(256, 256, 0), 9u);
  EXPECT_EQ(mipLevelCount(0, 0, 0), 0u);
  EXPECT_EQ(mipLevelCount(1, 0, 0), 1u);
  EXPECT_TRUE(isPowerOfTwo(0));
  EXPECT_FALSE(isPowerOfTwo(12));
  struct Container {
    uint32_t format;
    std::vector<uint32_t> accepted;
  } containers[] = {{1, {0, 1}},      {11, {0, 1}}, {6, {2, 3, 12}}, {12, {2, 3, 12}}, {8, {4, 5, 13}},
                    {13, {4, 5, 13}}, {9, {}},      {14, {}},        {20, {}}};
  for (const Container& c : containers) {
    for (uint32_t code = 0; code < 16; code++) {
      const bool want = std::find(c.accepted.begin(), c.accepted.end(), code) != c.accepted.end();
      EXPECT_EQ(acceptsContainerFormat(c.format, code), want) << c.format << " " << code;
    }
  }
}

using PixelConversion = TextureWorld;

// The buffer a conversion made, freed with the allocator it came from.
struct Converted {
  uint8_t* bytes = nullptr;
  size_t rowBytes = 0;
  ~Converted() { QZgc::systemFree(bytes); }
  uint16_t u16(size_t i) const {
    uint16_t v;
    std::memcpy(&v, bytes + 2 * i, 2);
    return v;
  }
};

TEST_F(PixelConversion, PackedAndHalfFloatPixels) {
  Texture3DBase* t = d.createTexture(4, 4, 1, false, 0);
  const uint8_t blue[4] = {255, 0, 0, 255};
  Converted p565, p4444;
  p565.bytes = convertTexturePixels(*t, blue, 1, 4, 1, 1, 9, &p565.rowBytes);
  p4444.bytes = convertTexturePixels(*t, blue, 1, 4, 1, 1, 10, &p4444.rowBytes);
  ASSERT_TRUE(p565.bytes && p4444.bytes);
  EXPECT_EQ(p565.u16(0), 0x001F);
  EXPECT_EQ(p4444.u16(0), 0xF00F);
  EXPECT_EQ(p565.rowBytes, 2u);

  const uint8_t grey[8] = {255, 128, 0, 255, 1, 2, 3, 4};
  Converted half;
  half.bytes = convertTexturePixels(*t, grey, 1, 8, 2, 1, 2, &half.rowBytes);
  ASSERT_TRUE(half.bytes);
  EXPECT_EQ(half.rowBytes, 16u);
  EXPECT_EQ(half.u16(0), 0) << "red 0";
  EXPECT_EQ(half.u16(1), 0x3804) << "green 128";
  EXPECT_EQ(half.u16(2), 0x3C00) << "blue 255";
  Converted floats;
  floats.bytes = convertTexturePixels(*t, grey, 1, 8, 2, 1, 4, &floats.rowBytes);
  ASSERT_TRUE(floats.bytes);
  float g;
  std::memcpy(&g, floats.bytes + 4, 4);
  EXPECT_EQ(g, 128 * 0.003921569f);

  // Widening back; a 16-bit source's odd stride is rounded down.
  const uint16_t packed[4] = {0xF81F, 0x07E0, 0x1234, 0xFFFF};
  Converted wide565, wide4444;
  wide565.bytes =
      convertTexturePixels(*t, reinterpret_cast<const uint8_t*>(packed), 9, 5, 2, 2, 1, &wide565.rowBytes);
  wide4444.bytes =
      convertTexturePixels(*t, reinterpret_cast<const uint8_t*>(packed), 10, 4, 1, 1, 1, nullptr);
  ASSERT_TRUE(wide565.bytes && wide4444.bytes);
  const uint8_t expected565[16] = {0xFF, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF,
                                   0xA5, 0x45, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(wide565.bytes, expected565, 16), 0);
  const uint8_t expected4444[4] = {0xF0, 0x10, 0x80, 0xF0};  // low nibbles stay 0
  EXPECT_EQ(std::memcmp(wide4444.bytes, expected4444, 4), 0);
  t->release();
}

TEST_F(PixelConversion, BlocksOnlyWithTheirEncoding) {
  Texture3DBase* t = d.createTexture(8, 4, 6, false, 0);
  std::vector<uint8_t> image(8 * 4 * 4);
  for (size_t i = 0; i < image.size(); i++) image[i] = uint8_t(i * 7);
  Converted none;
  none.bytes = convertTexturePixels(*t, image.data(), 1, 32, 8, 4, 6, &none.rowBytes);
  EXPECT_EQ(none.bytes, nullptr) << "no encoding chosen";
  t->setCompressedEncoding(1);
  Converted dxt1;
  dxt1.bytes = convertTexturePixels(*t, image.data(), 1, 32, 8, 4, 6, &dxt1.rowBytes);
  ASSERT_NE(dxt1.bytes, nullptr);
  EXPECT_EQ(dxt1.rowBytes, 16u);
  uint8_t* direct = nullptr;
  size_t length = 0;
  ASSERT_TRUE(korvex::compressTextureBlocks(image.data(), 8, 4, 32, 1, &direct, &length, nullptr));
  EXPECT_EQ(std::memcmp(dxt1.bytes, direct, length), 0);
  QZgc::systemFree(direct);
  Converted wrongKind;
  wrongKind.bytes = convertTexturePixels(*t, image.data(), 1, 32, 8, 4, 8, nullptr);
  EXPECT_EQ(wrongKind.bytes, nullptr) << "DXT5 needs encoding 16";
  t->setCompressedEncoding(16);
  Converted dxt5;
  dxt5.bytes = convertTexturePixels(*t, image.data(), 1, 32, 8, 4, 8, &dxt5.rowBytes);
  ASSERT_NE(dxt5.bytes, nullptr);
  EXPECT_EQ(dxt5.rowBytes, 32u);
  ASSERT_TRUE(korvex::compressTextureBlocks(image.data(), 8, 4, 32, 5, &direct, &length, nullptr));
  EXPECT_EQ(std::memcmp(dxt5.bytes, direct, length), 0);
  QZgc::systemFree(direct);

  struct Refused {
    const char* name;
    uint32_t source, target;
    int32_t stride, width;
  } refused[] = {{"to bgra", 1, 1, 32, 8},
                 {"to YCoCg", 1, 14, 32, 8},
                 {"from a float", 4, 1, 32, 8},
                 {"stride below the width", 1, 9, 31, 8},
                 {"negative width", 1, 9, 32, -1}};
  for (const Refused& r : refused) {
    Converted c;
    c.bytes = convertTexturePixels(*t, image.data(), r.source, r.stride, r.width, 4, r.target, nullptr);
    EXPECT_EQ(c.bytes, nullptr) << r.name;
  }
  t->release();
}

TEST(PixelRows, CopyPadsAndSwapsAndFlipKeepsTheMiddle) {
  std::vector<uint32_t> source = {0x11223344, 0x55667788, 0x99AABBCC, 1, 2, 3, 4, 5, 6};
  std::vector<uint32_t> out(16, 0xDEADBEEF);
  copyTextureRows(reinterpret_cast<const uint8_t*>(source.data()), 4, 12, 16, 3, 3, 1, 1,
                  reinterpret_cast<uint8_t*>(out.data()), true);
  const std::vector<uint32_t> expected = {0x11443322, 0x55887766, 0x99CCBBAA, 0,       0x10000, 0x20000,
                                          0x30000,    0,          0x40000,    0x50000, 0x60000, 0,
                                          0,          0,          0,          0};
  EXPECT_EQ(out, expected);
  std::vector<uint32_t> plain(16, 0xDEADBEEF);
  copyTextureRows(reinterpret_cast<const uint8_t*>(source.data()), 4, 12, 16, 3, 3, 1, 1,
                  reinterpret_cast<uint8_t*>(plain.data()), false);
  EXPECT_EQ(plain[0], 0x11223344u);
  EXPECT_EQ(plain[3], 0u);
  EXPECT_EQ(plain[15], 0u);

  std::vector<uint32_t> rows = {1, 1, 2, 2, 3, 3};
  flipRowsVertically(reinterpret_cast<uint8_t*>(rows.data()), 2, 3, 8);
  EXPECT_EQ(rows, (std::vector<uint32_t>{3, 3, 2, 2, 1, 1}));
}

// The ranges of a list, as pairs.
std::vector<std::pair<uint32_t, uint32_t>> rangesOf(const UploadRangeList& l) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const UploadRange* n = l.head; n; n = n->next) out.emplace_back(n->start, n->end);
  return out;
}

TEST(UploadRanges, MarkingUploads) {
  using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> uploads;  // start, length
    bool lastResult;
    Ranges left;
  } cases[] = {
      {"everything", {{0, 10}}, true, {}},
      {"a middle range", {{2, 3}}, true, {{0, 2}, {5, 10}}},
      {"start past the end", {{11, 0}}, false, {{0, 10}}},
      {"end past the end", {{8, 3}}, false, {{0, 10}}},
      {"wrapping length", {{4, 0xFFFFFFFEu}}, false, {{0, 10}}},
      {"nothing", {{3, 0}}, true, {{0, 10}}},
      {"two pieces then the gap", {{2, 3}, {6, 2}, {0, 7}}, true, {{8, 10}}},
      {"over a split", {{2, 3}, {1, 6}}, true, {{0, 1}, {7, 10}}},
      {"the tail", {{5, 5}}, true, {{0, 5}}},
  };
  for (const Case& c : cases) {
    UploadRangeList list;
    resetUploadRanges(list, 10);
    bool result = true;
    for (auto [start, length] : c.uploads) result = markRangeUploaded(list, start, length);
    EXPECT_EQ(result, c.lastResult) << c.name;
    EXPECT_EQ(rangesOf(list), c.left) << c.name;
  }
}

TEST_F(TextureWorld, IndexBoundsWidenOrRestart) {
  IndexBuffer3DResource* ib = d.createIndexBuffer(3, 0);
  const uint16_t zeros[3] = {0, 0, 0};
  uint16_t stored[3] = {};
  ASSERT_TRUE(trackIndexBounds(*ib, zeros, stored, 3));
  const uint32_t whole[3] = {0x10007, 3, 9};
  ASSERT_TRUE(trackIndexBounds(*ib, whole, stored, 3));
  EXPECT_EQ(ib->smallestIndex, 3);
  EXPECT_EQ(ib->largestIndex, 9);
  EXPECT_EQ(stored[0], 7) << "the low 16 bits";
  const uint16_t one[1] = {1};
  ASSERT_TRUE(trackIndexBounds(*ib, one, nullptr, 1));
  EXPECT_EQ(ib->smallestIndex, 1);
  EXPECT_EQ(ib->largestIndex, 9);
  const uint16_t four[4] = {};
  EXPECT_FALSE(trackIndexBounds(*ib, four, nullptr, 4));
  ib->release();
}

}  // namespace
}  // namespace stage3d_testing
