// Shaping and placement of runs over fonts the tests write: cluster mapping (synthesized spaces, canonical
// composition, variation sequences), fallback fonts through a table whose entries are the faces themselves,
// sub-runs per font and size, and the conversion to layout units.
#include <gtest/gtest.h>

#include "tests/text/engine/layout_fixture_tables.h"
#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/fontengine/face/locale_table.h"
#include "text/engine/layout/paragraph_analysis.h"
#include "text/engine/layout/placement.h"

namespace fontengine {
namespace placement_tests {
namespace {

using fonttest::ByteVector;
using fonttest::Tables;

constexpr int32_t kSize12 = 12 * 2048;

// 'A'..'Z' glyphs 1..26, space 27, digit zero 28, 'e' 30, 'é' 31; every glyph advances `advance` units.
Tables latinFont(uint32_t unitsPerEm = 1000, uint32_t advance = 500) {
  Tables t = fonttest::minimalFont(unitsPerEm);
  t["hhea"] = fonttest::horizontalHeader(800, -200, 0, 1);
  t["hmtx"] = fonttest::metricsTable({{advance, 0}});
  t["cmap"] = fonttest::cmapTable({{3, 1,
                                    fonttest::cmapFormat4({{0x20, 0x20, 27 - 0x20},
                                                           {0x30, 0x30, 28 - 0x30},
                                                           {0x41, 0x5A, -0x40},
                                                           {0x65, 0x65, 30 - 0x65},
                                                           {0xE9, 0xE9, 31 - 0xE9},
                                                           {0xFFFF, 0xFFFF, 1}})}});
  return t;
}

void* entryIsTheFont(FallbackFontOwner*, EngineAllocator*, EngineError*, const void* entry, void*) {
  return const_cast<void*>(entry);
}

struct Placement : fonttest::FaceTest {
  std::vector<GlyphBuffer*> buffers;
  std::vector<std::pair<FontSource*, FontFace*>> others;
  std::vector<ByteVector> otherBytes;
  FallbackFontOwner owner{entryIsTheFont};
  FallbackFontTable* table = nullptr;

  FontFace* another(const Tables& tables) {
    otherBytes.push_back(fonttest::sfnt(tables));
    const ByteVector& font = otherBytes.back();
    FontSource* s =
        createMemoryFontSource(a, &status, font.data(), static_cast<int64_t>(font.size()), 0, nullptr);
    FontFace* f = s ? FontFace::open(a, &status, s, 0, nullptr) : nullptr;
    others.push_back({s, f});
    return f;
  }
  GlyphBuffer* text(const std::u16string& s, int32_t size = kSize12) {
    GlyphBuffer* b = GlyphBuffer::create(a, &status, 0);
    buffers.push_back(b);
    fonttest::appendTo(b, s, 0);
    analyseParagraphs(b, 0, GlyphBuffer::count(b));
    for (int32_t i = 0; i < GlyphBuffer::count(b); ++i) {
      GlyphBuffer::setFont(b, i, face);
      GlyphBuffer::setPointSize(b, i, size);
      GlyphBuffer::setLocale(b, i, localeForTag("", 0));
    }
    return b;
  }
  void TearDown() override {
    for (GlyphBuffer* b : buffers) GlyphBuffer::destroy(b);
    if (table) FallbackFontTable::destroy(table, nullptr);
    for (auto& [s, f] : others) {
      FontFace::close(f);
      releaseFontSource(s);
    }
    FaceTest::TearDown();
  }
  static std::vector<int32_t> glyphs(const GlyphBuffer* b) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < GlyphBuffer::count(b); ++i) out.push_back(GlyphBuffer::glyph(b, i));
    return out;
  }
  static std::vector<int32_t> advances(const GlyphBuffer* b) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < GlyphBuffer::count(b); ++i) out.push_back(GlyphBuffer::advance(b, i));
    return out;
  }
};

TEST_F(Placement, SynthesizedSpaces) {
  ASSERT_TRUE(open(latinFont()));
  struct Case {
    char16_t c;
    int32_t advance;
  } cases[] = {
      {u'\u2003', kSize12},     {u'\u2000', kSize12 / 2}, {u'\u2004', 8192},        {u'\u2009', kSize12 / 8},
      {u'\u200A', 1024},        {u'\u205F', 4915},        {u'\u00A0', kSize12 / 2},  // the space's 500 units
      {u'\u2007', kSize12 / 2}, {u'\u200B', 0},           {u'\u2008', kSize12},  // the font has no full stop
  };
  for (const Case& c : cases) {
    GlyphBuffer* b = text(std::u16string(1, c.c));
    ASSERT_EQ(mapClusterToGlyphs(b, 0, 1, face), 1) << std::hex << static_cast<int>(c.c);
    EXPECT_EQ(GlyphBuffer::glyph(b, 0), 27) << std::hex << static_cast<int>(c.c);
    EXPECT_EQ(GlyphBuffer::slotKind(b, 0), kSlotFixedSpace) << std::hex << static_cast<int>(c.c);
    EXPECT_EQ(GlyphBuffer::advance(b, 0), c.advance) << std::hex << static_cast<int>(c.c);
    int32_t before, after;
    GlyphBuffer::advanceExtents(b, 0, &before, &after);
    EXPECT_EQ(after, c.advance) << std::hex << static_cast<int>(c.c);
  }
  // A character outside the table, and a font without a space, show nothing.
  GlyphBuffer* other = text(u"\u4E00");
  EXPECT_EQ(mapClusterToGlyphs(other, 0, 1, face), 0);
  EXPECT_EQ(GlyphBuffer::slotKind(other, 0), kSlotCharacter);
  FontFace* noSpace = another(fonttest::minimalFont(1000));
  GlyphBuffer* em = text(u"\u2003");
  EXPECT_EQ(mapClusterToGlyphs(em, 0, 1, noSpace), 0);

  // Through the whole road the em space keeps its size-based advance while letters are converted.
  GlyphBuffer* road = text(u"A\u2003B");
  EXPECT_EQ(shapeAndPlaceRuns(road, 0, 3, nullptr, 0), 3);
  EXPECT_EQ(advances(road), (std::vector<int32_t>{kSize12 / 2, kSize12, kSize12 / 2}));
  EXPECT_EQ(GlyphBuffer::status(road), 0u);
}

TEST_F(Placement, ClustersComposeOrTakeTheirVariationGlyph) {
  Tables t = latinFont();
  // Format 14: selector U+FE0F maps U+0042 to glyph 77 (no default ranges).
  fonttest::Bytes selectors;
  selectors.u16(14).u32(0).u32(1);
  selectors.u24(0xFE0F).u32(0).u32(21);
  selectors.u32(1).u24(0x42).u16(77);
  selectors.put32(2, static_cast<uint32_t>(selectors.size()));
  t["cmap"] = fonttest::cmapTable(
      {{0, 5, selectors.data},
       {3, 1,
        fonttest::cmapFormat4(
            {{0x41, 0x5A, -0x40}, {0x65, 0x65, 30 - 0x65}, {0xE9, 0xE9, 31 - 0xE9}, {0xFFFF, 0xFFFF, 1}})}});
  ASSERT_TRUE(open(t));
  // e + combining acute, the acute missing: one slot with the precomposed glyph.
  GlyphBuffer* acute = text(u"e\u0301");
  ASSERT_EQ(GlyphBuffer::nextClusterStart(acute, 0, 2), 2);
  EXPECT_EQ(mapClusterToGlyphs(acute, 0, 2, face), 1);
  EXPECT_EQ(glyphs(acute), (std::vector<int32_t>{31}));
  EXPECT_EQ(GlyphBuffer::slotKind(acute, 0), kSlotGlyph);
  // Without a precomposed form the cluster cannot be shown and stays as it was.
  GlyphBuffer* grave = text(u"e\u0300");
  EXPECT_EQ(mapClusterToGlyphs(grave, 0, 2, face), 0);
  EXPECT_EQ(glyphs(grave), (std::vector<int32_t>{'e', 0x300}));
  // A base and its selector in the variation map: one slot with the variation glyph; a selector the map
  // lacks falls back to the base's own glyph.
  GlyphBuffer* variation = text(u"B\uFE0FA");
  EXPECT_EQ(mapClusterToGlyphs(variation, 0, 2, face), 1);
  EXPECT_EQ(glyphs(variation), (std::vector<int32_t>{77, 'A'}));
  EXPECT_EQ(GlyphBuffer::slotKind(variation, 0), kSlotGlyph);
  GlyphBuffer* plain = text(u"C\uFE0F");
  EXPECT_EQ(mapClusterToGlyphs(plain, 0, 2, face), 1);
  EXPECT_EQ(glyphs(plain), (std::vector<int32_t>{3}));
  EXPECT_EQ(status, 0u);
}

TEST_F(Placement, LayoutUnitsPerFontAndSize) {
  ASSERT_TRUE(open(latinFont(1000, 1000)));
  FontFace* wide = another(latinFont(2048, 1000));
  // 1000 units of a 1000-unit font at size 12 are 24576 layout units.
  GlyphBuffer* b = text(u"ABCD");
  GlyphBuffer::setFont(b, 2, wide);  // a second font: its own sub-run and its own units per em
  GlyphBuffer::setPointSize(b, 3, 2 * kSize12);
  EXPECT_EQ(shapeAndPlaceRuns(b, 0, 4, nullptr, 0), 4);
  EXPECT_EQ(advances(b), (std::vector<int32_t>{kSize12, kSize12, 12000, 2 * kSize12}));
  EXPECT_EQ(GlyphBuffer::status(b), 0u);
}

TEST_F(Placement, AnArabicWordInLatinTextIsItsOwnJoiningRun) {
  Tables t = latinFont();
  t["cmap"] = fonttest::cmapTable(
      {{3, 1,
        fonttest::cmapFormat4({{0x41, 0x5A, -0x40}, {0x628, 0x628, 30 - 0x628}, {0xFFFF, 0xFFFF, 1}})}});
  t["GSUB"] =
      fonttest::layoutTable({{"arab", {0, 1}}, {"latn", {2}}}, {{"init", {0}}, {"fina", {1}}, {"liga", {2}}},
                            {{1, 0, {fonttest::singleSubstitution2({30}, {40})}},
                             {1, 0, {fonttest::singleSubstitution2({30}, {50})}},
                             {4, 0, {fonttest::ligatureSubstitution(1, {{60, {30}}})}}});
  ASSERT_TRUE(open(t));
  GlyphBuffer* b = text(u"A\u0628\u0628B");
  ASSERT_EQ(GlyphBuffer::bidiLevel(b, 1), 1u);
  EXPECT_EQ(shapeAndPlaceRuns(b, 0, 4, nullptr, 0), 4);
  // Initial and final forms inside the Arabic run; the Latin ligature does not reach across the run edge.
  EXPECT_EQ(glyphs(b), (std::vector<int32_t>{1, 40, 50, 2}));
}

TEST_F(Placement, FallbackFontsAndTheMissingGlyph) {
  ASSERT_TRUE(open(latinFont()));
  Tables han = latinFont(1000, 1000);
  han["cmap"] = fonttest::cmapTable(
      {{3, 1, fonttest::cmapFormat4({{0x4E00, 0x4E00, 5 - 0x4E00}, {0xFFFF, 0xFFFF, 1}})}});
  FontFace* hanFont = another(han);
  table = FallbackFontTable::create(a, &status, &owner);
  ASSERT_NE(table, nullptr);
  FallbackFontTable::addByClass(table, static_cast<uint32_t>(fallbackClass(0x4E00)), localeForTag("", 0),
                                hanFont);
  // U+4E00 inside the Latin font's run: the fallback face shows it and the slot says so.
  GlyphBuffer* b = text(u"A\u4E00B\u0E01");
  const int32_t end = shapeAndPlaceRuns(b, 0, 4, table, 0);
  EXPECT_EQ(end, 4);
  EXPECT_EQ(glyphs(b), (std::vector<int32_t>{1, 5, 2, 0}));
  EXPECT_EQ(GlyphBuffer::font(b, 1), hanFont);
  EXPECT_EQ((std::vector<uint32_t>{GlyphBuffer::fallbackFont(b, 0), GlyphBuffer::fallbackFont(b, 1),
                                   GlyphBuffer::fallbackFont(b, 3)}),
            (std::vector<uint32_t>{0, 1, 0}));
  EXPECT_EQ(GlyphBuffer::advance(b, 1), kSize12);
  // No font has U+0E01: the primary font's glyph 0, as a glyph slot.
  EXPECT_EQ(GlyphBuffer::font(b, 3), face);
  EXPECT_EQ(GlyphBuffer::slotKind(b, 3), kSlotGlyph);
  // The per-slot table is tried before the argument.
  GlyphBuffer* own = text(u"\u4E00");
  own->slots[0].fallbackTable = table;
  shapeAndPlaceRuns(own, 0, 1, nullptr, 0);
  EXPECT_EQ(GlyphBuffer::font(own, 0), hanFont);
}

TEST_F(Placement, FontBaselinesRelativeToTheDominantOne) {
  Tables t = latinFont(1000, 1000);
  t["BASE"] = fonttest::baseTable("latn");
  ASSERT_TRUE(open(t));
  int32_t raw[6];
  for (uint32_t k = 0; k < 6; ++k) raw[k] = FontFace::baseline(&status, face, k, 0);
  int32_t baselines[6];
  fontBaselineTable(&status, face, kSize12, 1, 0, baselines);
  for (uint32_t k = 0; k < 6; ++k) {
    const int64_t scaled = int64_t{raw[k]} * kSize12 / 1000 - int64_t{raw[1]} * kSize12 / 1000;
    EXPECT_NEAR(baselines[k], scaled, 1) << k;
  }
  EXPECT_EQ(baselines[1], 0);

  // Vertical text on the ideographic centre: minus half the scaled advance width, plus the line's baseline of
  // the alignment baseline.
  GlyphBuffer* b = text(u"AB");
  for (int32_t i = 0; i < 2; ++i) {
    GlyphBuffer::setTextRotation(b, i, 1);
    GlyphBuffer::setBaselineInfo(b, i, i == 0 ? 0 : 100, 4, 1);
    GlyphBuffer::setSlotKind(b, i, kSlotGlyph);
  }
  const int32_t line[6] = {10, 20, 30, 40, 50, 60};
  alignBaselines(b, 0, 2, line);
  EXPECT_EQ(GlyphBuffer::baselineOffset(b, 0), -kSize12 / 2 + 50);
  EXPECT_EQ(GlyphBuffer::baselineOffset(b, 1), -kSize12 / 2 + 50 + 100);
}

}  // namespace
}  // namespace placement_tests
}  // namespace fontengine
