// Character mapping: one small cmap per subtable format, the speed windows, the encoding preference and the
// failures of malformed subtables, all through a face opened over the font.
#include <gtest/gtest.h>

#include "tests/text/engine/face_fixture.h"
#include "text/engine/fontengine/face/cmap.h"

namespace fontengine {
namespace {

using fonttest::Bytes;
using fonttest::ByteVector;
using fonttest::EncodingRecord;
using fonttest::Segment;
using fonttest::Tables;

struct CmapTest : fonttest::FaceTest {
  FontFace* openCmap(ByteVector cmap) {
    Tables t = fonttest::minimalFont();
    t["cmap"] = std::move(cmap);
    return open(t);
  }
  FontFace* openSubtable(ByteVector subtable, uint32_t platform = 3, uint32_t encoding = 1) {
    return openCmap(fonttest::cmapTable({{platform, encoding, std::move(subtable)}}));
  }
};

TEST_F(CmapTest, Format4SpeedWindowsAndLookups) {
  ASSERT_TRUE(openSubtable(fonttest::cmapFormat4({{0x20, 0x21, 1}, {0x23, 0xFF, 2}, {0xFFFF, 0xFFFF, 1}})));
  EXPECT_EQ(face->cmapSubtable->value1, 3u);
  EXPECT_EQ(face->cmapSubtable->value2, 1u);  // lastAscii
  EXPECT_EQ(face->cmapSubtable->value3, 1u);  // lastLatin1
  EXPECT_EQ(glyph(0xE9), 0xEBu);
  EXPECT_EQ(glyph(0x21), 0x22u);
  EXPECT_EQ(glyph(0x22), 0u);
  EXPECT_EQ(glyph(0x100), 0u);
  EXPECT_EQ(glyph(0x1F600), 0u);
  EXPECT_EQ(status, 0u);
  // Without segments no window may reach a segment.
  ASSERT_TRUE(openSubtable(fonttest::cmapFormat4({})));
  EXPECT_EQ(glyph(0x41), 0u);
  EXPECT_EQ(glyph(0xE9), 0u);
  EXPECT_EQ(status, 0u);
}

TEST_F(CmapTest, Format4DeltasAndGlyphArray) {
  ASSERT_TRUE(openSubtable(fonttest::cmapFormat4({{0x41, 0x5A, -29},
                                                  {0x100, 0x103, 5, {7, 0, 9, 0xFFFF}},
                                                  {0x3000, 0x3000, 0x1000},
                                                  {0xFFFF, 0xFFFF, 1}})));
  struct Case {
    uint32_t c, glyph;
  } cases[] = {{0x41, 36}, {0x5A, 61}, {0x100, 12}, {0x101, 0}, {0x102, 14}, {0x103, 4}, {0x3000, 0x4000}};
  for (const Case& c : cases) EXPECT_EQ(glyph(c.c), c.glyph) << std::hex << c.c;
  EXPECT_EQ(status, 0u);
}

TEST_F(CmapTest, Format2SingleAndDoubleByteCodes) {
  ASSERT_TRUE(openSubtable(fonttest::cmapFormat2()));
  EXPECT_EQ(glyph(0x20), 1u);
  EXPECT_EQ(glyph(0x7F), 96u);
  EXPECT_EQ(glyph(0x8140), 105u);
  EXPECT_EQ(glyph(0x8141), 106u);
  EXPECT_EQ(glyph(0x8142), 0u);
  EXPECT_EQ(glyph(0x18140), 0u);  // no byte code has three bytes
  EXPECT_EQ(status, 0u);
}

TEST_F(CmapTest, Format12MapsAboveTheBmp) {
  ASSERT_TRUE(openSubtable(
      fonttest::cmapFormat12({{0x20, 0x7E, 1}, {0xA0, 0x1FF, 200}, {0x1F600, 0x1F64F, 0xFFF0}}), 3, 10));
  EXPECT_EQ(face->cmapSubtable->value2, 0u);
  EXPECT_EQ(face->cmapSubtable->value3, 1u);
  EXPECT_EQ(glyph(0x41), 0x22u);
  EXPECT_EQ(glyph(0x1FF), 200u + 0x15F);
  EXPECT_EQ(glyph(0x1F610), (0x1F610u + 0xFFF0 - 0x1F600) & 0xFFFF);
  EXPECT_EQ(glyph(0x1F650), 0u);
  EXPECT_EQ(status, 0u);
}

TEST_F(CmapTest, SmallFormats0And6And10And8) {
  Bytes f0;
  f0.u16(0).u16(262).u16(0);
  for (int i = 0; i < 256; ++i) f0.u8(i ^ 0x55);
  Bytes f6;
  f6.u16(6).u16(16).u16(0).u16(0x400).u16(3).u16(7).u16(8).u16(9);
  Bytes f10;
  f10.u16(10).u16(0).u32(24).u32(0).u32(0x10000).u32(2).u16(44).u16(45);
  Bytes f8;
  f8.u16(8).u16(0).u32(0).u32(0).zeros(8192).u32(1).u32(0x20000).u32(0x20010).u32(3);
  f8.put32(4, static_cast<uint32_t>(f8.size()));
  struct Case {
    ByteVector subtable;
    uint32_t c, glyph;
  } cases[] = {{f0.data, 0xC8, 0xC8 ^ 0x55}, {f0.data, 0x100, 0},     {f6.data, 0x402, 9},
               {f6.data, 0x403, 0},          {f10.data, 0x10001, 45}, {f10.data, 0x10002, 0},
               {f8.data, 0x20005, 8},        {f8.data, 0x20011, 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(openSubtable(c.subtable, 0, 3)) << std::hex << status;
    EXPECT_EQ(glyph(c.c), c.glyph) << std::hex << c.c;
    EXPECT_EQ(status, 0u);
  }
}

TEST_F(CmapTest, PreferenceOrderAndSymbolRemap) {
  ByteVector bmp = fonttest::cmapFormat4({{0x41, 0x41, 1 - 0x41}, {0xFFFF, 0xFFFF, 1}});
  ByteVector full = fonttest::cmapFormat12({{0x41, 0x41, 2}});
  ASSERT_TRUE(openCmap(fonttest::cmapTable({{3, 1, bmp}, {3, 10, full}})));
  EXPECT_EQ(glyph(0x41), 2u);
  EXPECT_EQ(FontFace::isSymbolCmap(face), 0u);

  ByteVector symbol = fonttest::cmapFormat4({{0xF041, 0xF042, 7}, {0xF243, 0xF243, 1}, {0xFFFF, 0xFFFF, 1}});
  ASSERT_TRUE(openSubtable(symbol, 3, 0));
  EXPECT_EQ(FontFace::isSymbolCmap(face), 1u);
  struct Case {
    uint32_t c, remapped;
  } cases[] = {{0x41, 0xF041}, {0x42, 0xF042}, {0x43, 0xF243}, {0x44, 0x44}, {0x141, 0x141}};
  for (const Case& c : cases)
    EXPECT_EQ(FontFace::symbolRemap(&status, face, c.c), c.remapped) << std::hex << c.c;
  EXPECT_EQ(status, 0u);
}

TEST_F(CmapTest, UnusableCmapsFailTheOpen) {
  ByteVector bmp = fonttest::simpleCmap();
  ByteVector format4 = fonttest::cmapFormat4({{0x41, 0x5A, 1}, {0xFFFF, 0xFFFF, 1}});
  Bytes longer{format4};
  longer.put16(2, static_cast<uint32_t>(format4.size() + 1));
  Bytes noRecords;
  noRecords.u16(0).u16(0);
  Bytes tooManyRecords;
  tooManyRecords.u16(0).u16(500).u16(3).u16(1).u32(12);
  Bytes format13;
  format13.u16(13).u16(0).u32(16).u32(0).u32(0);
  struct Case {
    const char* name;
    ByteVector cmap;
    EngineError code;
  } cases[] = {
      {"only Macintosh records", fonttest::cmapTable({{1, 0, format4}}), 0xCC0607},
      {"subtable past the table", fonttest::cmapTable({{3, 1, longer.data}}), 0x2450506},
      {"no records", noRecords.data, 0x480507},
      {"more records than the table holds", tooManyRecords.data, 0x480507},
      {"unknown format", fonttest::cmapTable({{3, 1, format13.data}}), 0x23B0504},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(openCmap(c.cmap), nullptr) << c.name;
    EXPECT_EQ(status, c.code) << c.name << std::hex << " " << status;
  }
}

TEST_F(CmapTest, VariationSequencesVisitDefaultFirst) {
  ASSERT_TRUE(openCmap(
      fonttest::cmapTable({{0, 5, fonttest::variationSubtable()},
                           {3, 1, fonttest::cmapFormat4({{0x41, 0x5A, -0x40}, {0xFFFF, 0xFFFF, 1}})}})))
      << std::hex << status;
  ASSERT_TRUE(face->variations);
  std::vector<std::pair<uint32_t, int>> visits;
  auto record = [](uint32_t, uint32_t glyph, int isDefault, void* data) {
    static_cast<std::vector<std::pair<uint32_t, int>>*>(data)->push_back({glyph, isDefault});
    return 1;
  };
  enumerateVariations(face->variations, &status, face->cmapSubtable, 0x41, record, &visits);
  EXPECT_EQ(visits, (std::vector<std::pair<uint32_t, int>>{{1, 1}, {77, 0}}));
  visits.clear();
  auto stop = [](uint32_t, uint32_t glyph, int isDefault, void* data) {
    static_cast<std::vector<std::pair<uint32_t, int>>*>(data)->push_back({glyph, isDefault});
    return 0;
  };
  enumerateVariations(face->variations, &status, face->cmapSubtable, 0x41, stop, &visits);
  EXPECT_EQ(visits.size(), 1u);
  EXPECT_EQ(FontFace::variationGlyph(&status, face, 0x41, 0xFE00), 1u);
  EXPECT_EQ(FontFace::variationGlyph(&status, face, 0x41, 0xFE01), 0u);
  EXPECT_EQ(FontFace::variationGlyph(&status, face, 0x43, 0xFE00), 3u);  // the default range covers A..C
  EXPECT_EQ(status, 0u);
  enumerateVariations(nullptr, &status, face->cmapSubtable, 0x41, record, &visits);
  EXPECT_EQ(status, 0x2BA0503u);
}

}  // namespace
}  // namespace fontengine
