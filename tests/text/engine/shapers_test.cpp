// The script shapers over fonts the tests write: the script tables, text preparation (joiners, separators,
// controls, mirroring), the feature conditions (case features, ligature masks, contextual forms), the kern
// table fallback, advances (full-width compression, whole-pixel advances) and joining analysis. Runs are
// mapped to glyphs with `FontFace::glyphIndex` between the analysis and the shaping step.
#include <gtest/gtest.h>

#include "tests/text/engine/layout_fixture_tables.h"
#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/layout/paragraph_analysis.h"
#include "text/engine/layout/shapers/script_shapers.h"

namespace fontengine {
namespace shaper_tests {
namespace {

using fonttest::LayoutLookup;
using fonttest::OffsetTable;
using fonttest::Tables;

// 'A'..'Z' are glyphs 1..26 in every fixture; every glyph advances 500 of 1000 units.
Tables baseFont() {
  Tables t = fonttest::minimalFont(1000);
  t["hhea"] = fonttest::horizontalHeader(800, -200, 0, 1);
  t["hmtx"] = fonttest::metricsTable({{500, 0}});
  return t;
}

constexpr uint32_t g(char c) {
  return static_cast<uint32_t>(c - 'A' + 1);
}

struct Shaping : fonttest::OpenTypeLayoutTest {
  // Text appended, analysed as a paragraph and given the face.
  GlyphBuffer* text(const std::u16string& s, int32_t level = 0) {
    GlyphBuffer* b = GlyphBuffer::create(a, &status, static_cast<uint32_t>(level));
    runs.push_back(b);
    fonttest::appendTo(b, s, 0);
    analyseParagraphs(b, 0, GlyphBuffer::count(b));
    for (int32_t i = 0; i < GlyphBuffer::count(b); ++i) GlyphBuffer::setFont(b, i, face);
    return b;
  }
  void mapGlyphs(GlyphBuffer* b) {
    for (int32_t i = 0; i < GlyphBuffer::count(b); ++i) {
      if (!GlyphBuffer::isCharacter(b, i)) continue;
      const uint32_t c = static_cast<uint32_t>(GlyphBuffer::glyph(b, i));
      GlyphBuffer::setGlyph(b, i, static_cast<int32_t>(FontFace::glyphIndex(&status, face, c)));
      GlyphBuffer::setSlotKind(b, i, kSlotGlyph);
    }
  }
  // The whole generic road: analysis, glyphs, shaping.
  GlyphBuffer* shape(const std::u16string& s, int32_t deviceScale = 0) {
    GlyphBuffer* b = text(s);
    int32_t end = analyseGeneric(b, 0, GlyphBuffer::count(b));
    mapGlyphs(b);
    shapeGeneric(b, 0, end, deviceScale);
    return b;
  }
  static std::vector<int32_t> advances(const GlyphBuffer* b) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < GlyphBuffer::count(b); ++i) out.push_back(GlyphBuffer::advance(b, i));
    return out;
  }
};

TEST_F(Shaping, ScriptTablesAndTheGenericTag) {
  EXPECT_EQ(scriptCode(0xA000), 65);
  EXPECT_EQ(scriptTagOfScript(65), otTag("yi  "));
  EXPECT_EQ(scriptTagOfScript(34), otTag("lao "));
  EXPECT_EQ(scriptCode(0x0710), 51);
  EXPECT_EQ(scriptTagOfScript(51), otTag("syrc"));
  EXPECT_EQ(shaperKindOfScript(51), kShaperGeneric);
  EXPECT_EQ(scriptTagOfScript(66), otTag("DFLT"));
  EXPECT_EQ(shaperKindOfScript(66), kShaperGeneric);
  EXPECT_EQ(shaperKindOfScript(1), kShaperJoining);
  EXPECT_EQ(shaperKindOfScript(26), kShaperMarked);
  EXPECT_EQ(scriptShapers[kShaperIndic].shape, shapeIndic);
  EXPECT_EQ(scriptShapers[kShaperKhmer].analyse, analyseKhmer);

  // A Yi run reaches the font's 'yi  ' script; a run of code 66 its DFLT script.
  Tables t = baseFont();
  t["GSUB"] = fonttest::layoutTable({{"DFLT", {1}}, {"yi  ", {0}}}, {{"ccmp", {0}}, {"ccmp", {1}}},
                                    {{1, 0, {fonttest::singleSubstitution2({g('A')}, {30})}},
                                     {1, 0, {fonttest::singleSubstitution2({g('A')}, {31})}}});
  ASSERT_TRUE(open(t));
  for (uint32_t script : {65u, 66u}) {
    GlyphBuffer* b = text(u"A");
    GlyphBuffer::setScriptIndex(b, 0, script);
    mapGlyphs(b);
    shapeGeneric(b, 0, 1, 0);
    EXPECT_EQ(GlyphBuffer::glyph(b, 0), script == 65 ? 30 : 31) << script;
  }
}

TEST_F(Shaping, JoinersSetTheNextJointsLigatureMask) {
  ASSERT_TRUE(open(baseFont()));
  struct Case {
    const char* name;
    int32_t (*analyse)(GlyphBuffer*, int32_t, int32_t);
    char16_t joiner;
    uint32_t mask;
  } cases[] = {
      {"ZWJ, generic", analyseGeneric, u'\u200D', 15},
      {"ZWNJ, generic", analyseGeneric, u'\u200C', 0},
      {"ZWJ, joining", analyseJoining, u'\u200D', 0},
      {"ZWNJ, joining", analyseJoining, u'\u200C', 0},
  };
  for (const Case& c : cases) {
    GlyphBuffer* b = text(std::u16string(u"A") + c.joiner + u"B");
    GlyphBuffer::setBreakOpportunity(b, 1, 1);
    ASSERT_EQ(c.analyse(b, 0, 3), 2) << c.name;  // the joiner merges into A
    EXPECT_EQ(GlyphBuffer::glyph(b, 0), 'A') << c.name;
    EXPECT_EQ(GlyphBuffer::ligatureMask(b, 1), c.mask) << c.name;
  }
}

TEST_F(Shaping, SeparatorsAndControls) {
  ASSERT_TRUE(open(baseFont()));
  // A tab inside a cluster (the cluster set by hand): it and the rest become spaces, only the tab advances.
  GlyphBuffer* tab = text(u"A\tB\u0301");
  for (int32_t i : {1, 2, 3}) GlyphBuffer::setSourceMark(tab, i, 0);
  analyseGeneric(tab, 0, 4);
  EXPECT_EQ(fonttest::glyphText(tab), u"A   ");
  EXPECT_EQ((std::vector<uint32_t>{GlyphBuffer::zeroAdvance(tab, 1), GlyphBuffer::zeroAdvance(tab, 2),
                                   GlyphBuffer::zeroAdvance(tab, 3)}),
            (std::vector<uint32_t>{0, 1, 1}));

  // A control after a letter with no break opportunity merges into it; at the range start it is a space.
  GlyphBuffer* merged = text(u"A\u0001B");
  GlyphBuffer::setBreakOpportunity(merged, 1, 1);
  EXPECT_EQ(analyseGeneric(merged, 0, 3), 2);
  EXPECT_EQ(fonttest::glyphText(merged), u"AB");
  GlyphBuffer* leading = text(u"\u0001A");
  EXPECT_EQ(analyseGeneric(leading, 0, 2), 2);
  EXPECT_EQ(GlyphBuffer::glyph(leading, 0), 0x20);
  EXPECT_EQ(GlyphBuffer::zeroAdvance(leading, 0), 1u);
  EXPECT_EQ(GlyphBuffer::ignorable(leading, 0), 1u);

  GlyphBuffer* mirrored = text(u"(", 1);
  ASSERT_EQ(GlyphBuffer::bidiLevel(mirrored, 0), 1u);
  analyseGeneric(mirrored, 0, 1);
  EXPECT_EQ(GlyphBuffer::glyph(mirrored, 0), ')');
}

TEST_F(Shaping, CaseFeaturesNeedCaseText) {
  Tables t = baseFont();
  t["GSUB"] = fonttest::simpleLayout({{"case", {0}}, {"titl", {1}}},
                                     {{1, 0, {fonttest::singleSubstitution2({g('A')}, {30})}},
                                      {1, 0, {fonttest::singleSubstitution2({g('B')}, {31})}}});
  t["GPOS"] =
      fonttest::simpleLayout({{"cpsp", {0}}}, {{1, 0, {fonttest::singlePositioning1({g('C')}, 0x4, {7})}}});
  ASSERT_TRUE(open(t));
  for (uint32_t typographicCase : {0u, 2u, 1u}) {
    GlyphBuffer* b = text(u"ABC");
    for (int32_t i = 0; i < 3; ++i) GlyphBuffer::setTypographicCase(b, i, typographicCase);
    analyseGeneric(b, 0, 3);
    mapGlyphs(b);
    shapeGeneric(b, 0, 3, 0);
    const bool asked = typographicCase != 0;
    EXPECT_EQ(GlyphBuffer::glyph(b, 0), asked ? 30 : 1) << typographicCase;
    EXPECT_EQ(GlyphBuffer::glyph(b, 1), typographicCase == 1 ? 31 : 2) << typographicCase;
    EXPECT_EQ(GlyphBuffer::advance(b, 2), asked ? 507 : 500) << typographicCase;
  }
}

TEST_F(Shaping, LigatureMaskOneAllowsOnlyRequiredLigatures) {
  Tables t = baseFont();
  t["GSUB"] = fonttest::simpleLayout({{"rlig", {0}}, {"liga", {1}}},
                                     {{4, 0, {fonttest::ligatureSubstitution(g('A'), {{40, {g('B')}}})}},
                                      {4, 0, {fonttest::ligatureSubstitution(g('C'), {{41, {g('D')}}})}}});
  ASSERT_TRUE(open(t));
  for (uint32_t mask : {1u, 3u}) {
    GlyphBuffer* b = text(u"ABCD");
    for (int32_t i = 0; i <= 4; ++i) GlyphBuffer::setLigatureMask(b, i, mask);
    analyseGeneric(b, 0, 4);
    mapGlyphs(b);
    const int32_t end = shapeGeneric(b, 0, 4, 0);
    EXPECT_EQ(glyphsOf(b),
              mask == 1 ? (std::vector<uint32_t>{40, g('C'), g('D')}) : (std::vector<uint32_t>{40, 41}))
        << mask;
    EXPECT_EQ(end, mask == 1 ? 3 : 2);
  }
}

TEST_F(Shaping, KerningByGposOrElseByTheKernTable) {
  Tables t = baseFont();
  t["kern"] = fonttest::kernFormat0({{static_cast<int32_t>(g('A')), static_cast<int32_t>(g('V')), -80}});
  ASSERT_TRUE(open(t));
  GlyphBuffer* table = shape(u"AVA");
  EXPECT_EQ(advances(table), (std::vector<int32_t>{420, 500, 500}));
  GlyphBuffer* off = text(u"AV");
  GlyphBuffer::setKerning(off, 1, 0);
  mapGlyphs(off);
  shapeGeneric(off, 0, 2, 0);
  EXPECT_EQ(advances(off), (std::vector<int32_t>{500, 500}));

  t["GPOS"] = fonttest::simpleLayout(
      {{"kern", {0}}}, {{2, 0, {fonttest::pairPositioning1({g('V')}, {{{g('A'), {-30}, {}}}}, 0x4, 0)}}});
  ASSERT_TRUE(open(t));
  GlyphBuffer* gpos = shape(u"AVA");
  EXPECT_EQ(advances(gpos), (std::vector<int32_t>{500, 470, 500}));
}

TEST_F(Shaping, AdvancesFullWidthAndWholePixels) {
  Tables t = baseFont();
  t["hmtx"] = fonttest::metricsTable({{500, 0}, {1000, 0}, {1229, 0}});
  t["hhea"] = fonttest::horizontalHeader(800, -200, 0, 3);
  // 'A' is glyph 1: a full em. charClass 2 keeps its left half.
  ASSERT_TRUE(open(t));
  GlyphBuffer* stop = text(u"A");
  GlyphBuffer::setCharClass(stop, 0, 2);
  mapGlyphs(stop);
  setGlyphAdvances(stop, 0, 1, face, 0);
  int32_t before, after;
  GlyphBuffer::advanceExtents(stop, 0, &before, &after);
  EXPECT_EQ((std::vector<int32_t>{GlyphBuffer::advance(stop, 0), before, after}),
            (std::vector<int32_t>{500, 0, 500}));
  GlyphBuffer* centred = text(u"A");
  GlyphBuffer::setCharClass(centred, 0, 1);
  mapGlyphs(centred);
  setGlyphAdvances(centred, 0, 1, face, 0);
  GlyphBuffer::advanceExtents(centred, 0, &before, &after);
  EXPECT_EQ((std::vector<int32_t>{GlyphBuffer::advance(centred, 0), before, after}),
            (std::vector<int32_t>{500, -250, 750}));

  // Whole pixels: 16 px (a point size of 16 × 2048 at device scale 147456) read from hdmx and returned to
  // font units of a 2048 em: glyph 2 is 9 px there, 9 × 2048 / 16 = 1152.
  t["head"] = fonttest::headTable(2048);
  fonttest::Bytes hdmx;
  hdmx.u16(0).s16(1).u32(8);
  hdmx.u8(16).u8(9).u8(6).u8(8).u8(9).zeros(3);
  t["hdmx"] = hdmx.data;
  ASSERT_TRUE(open(t));
  ASSERT_TRUE(FontFace::integerPpem(face));
  GlyphBuffer* pixels = text(u"B");
  GlyphBuffer::setPointSize(pixels, 0, 16 * 2048);
  mapGlyphs(pixels);
  setGlyphAdvances(pixels, 0, 1, face, 147456);
  EXPECT_EQ(GlyphBuffer::advance(pixels, 0), 1152);
  setGlyphAdvances(pixels, 0, 1, face, 0);
  EXPECT_EQ(GlyphBuffer::advance(pixels, 0), 1229);
  GlyphBuffer::setPointSize(pixels, 0, 100);  // below half a pixel: the font-unit width stands
  setGlyphAdvances(pixels, 0, 1, face, 147456);
  EXPECT_EQ(GlyphBuffer::advance(pixels, 0), 1229);
}

// --- joining

struct Joining : Shaping {
  std::vector<uint32_t> forms(const std::u16string& s) {
    GlyphBuffer* b = text(s);
    analyseJoining(b, 0, GlyphBuffer::count(b));
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < GlyphBuffer::count(b); ++i) out.push_back(GlyphBuffer::shapingForm(b, i));
    return out;
  }
};

TEST_F(Joining, Forms) {
  ASSERT_TRUE(open(baseFont()));
  const char16_t beh = u'\u0628', alef = u'\u0627', fatha = u'\u064E', left = u'\uA872';
  ASSERT_EQ(joiningType(left), 4);
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<uint32_t> forms;
  } cases[] = {
      {"a lone letter", {beh}, {0}},
      {"two dual-joining letters", {beh, beh}, {1, 3}},
      {"three", {beh, beh, beh}, {1, 2, 3}},
      {"alef ends the joining", {beh, alef, beh, beh}, {1, 3, 1, 3}},
      {"alef then a lone letter", {beh, alef, beh}, {1, 3, 0}},
      {"a left-joining letter starts it", {left, beh}, {1, 3}},
      {"marks between letters", {beh, fatha, fatha, beh}, {1, 4, 4, 3}},
      {"a non-joiner separates", {beh, u'\u200C', beh}, {0, 0, 0}},
      {"a space separates", {beh, u' ', beh}, {0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(forms(c.text), c.forms) << c.name;

  // The joiner is merged into the letter after it took part: both letters join through it.
  GlyphBuffer* zwj = text({beh, u'\u200D', beh});
  GlyphBuffer::setBreakOpportunity(zwj, 1, 2);  // kept apart, so the forms stay readable
  analyseJoining(zwj, 0, 3);
  EXPECT_EQ((std::vector<uint32_t>{GlyphBuffer::shapingForm(zwj, 0), GlyphBuffer::shapingForm(zwj, 2)}),
            (std::vector<uint32_t>{1, 3}));

  GlyphBuffer* graphic = text({beh, u'x', beh});
  GlyphBuffer::setSlotKind(graphic, 1, kSlotInlineGraphic);
  analyseJoining(graphic, 0, 3);
  EXPECT_EQ(
      (std::vector<uint32_t>{GlyphBuffer::shapingForm(graphic, 0), GlyphBuffer::shapingForm(graphic, 2)}),
      (std::vector<uint32_t>{0, 0}));
}

TEST_F(Joining, FormFeaturesNeedOneFormAcrossTheMatch) {
  // 'init' ligates two behs; the pair is initial + final, so it must not apply; 'fina' turns a final beh
  // into glyph 50.
  Tables t = baseFont();
  t["cmap"] = fonttest::cmapTable(
      {{3, 1, fonttest::cmapFormat4({{0x628, 0x628, -0x628 + 30}, {0xFFFF, 0xFFFF, 1}})}});
  t["GSUB"] = fonttest::simpleLayout({{"init", {0}}, {"fina", {1}}},
                                     {{4, 0, {fonttest::ligatureSubstitution(30, {{49, {30}}})}},
                                      {1, 0, {fonttest::singleSubstitution2({30}, {50})}}},
                                     "arab");
  ASSERT_TRUE(open(t));
  GlyphBuffer* b = text(u"\u0628\u0628");
  ASSERT_EQ(GlyphBuffer::scriptIndex(b, 0), 1u);
  const int32_t end = analyseJoining(b, 0, 2);
  mapGlyphs(b);
  EXPECT_EQ(shapeJoining(b, 0, end, 0), 2);
  EXPECT_EQ(glyphsOf(b), (std::vector<uint32_t>{30, 50}));
}

// --- Thai, Lao and Tibetan. Thai and Lao U+0E01..U+0EDF are glyphs 100 + (code − U+0E00), Tibetan
// U+0F00..U+0FFF are glyphs 300 + (code − U+0F00), the positioned Thai forms U+F700..U+F71A glyphs
// 200 + (code − U+F700).

constexpr uint32_t thaiGlyph(uint32_t c) {
  return c >= 0xF700 ? 200 + (c - 0xF700) : c >= 0x0F00 ? 300 + (c - 0x0F00) : 100 + (c - 0x0E00);
}

Tables southEastAsianFont(bool positionedForms) {
  Tables t = baseFont();
  std::vector<fonttest::Segment> segments = {
      {0x41, 0x5A, -0x40}, {0x0E01, 0x0EDF, 100 - 0x0E00}, {0x0F00, 0x0FFF, 300 - 0x0F00}};
  if (positionedForms) segments.push_back({0xF700, 0xF71A, 200 + 0x10000 - 0xF700});
  segments.push_back({0xFFFF, 0xFFFF, 1});
  t["cmap"] = fonttest::cmapTable({{3, 1, fonttest::cmapFormat4(segments)}});
  return t;
}

struct ScriptShaping : Shaping {
  // The road of a run through the table entry of its first character's script.
  GlyphBuffer* shapeRun(const std::u16string& s) {
    GlyphBuffer* b = text(s);
    const ScriptShaper& shaper = scriptShapers[shaperKindOfScript(GlyphBuffer::scriptIndex(b, 0))];
    const int32_t end = shaper.analyse(b, 0, GlyphBuffer::count(b));
    mapGlyphs(b);
    shaper.shape(b, 0, end, 0);
    return b;
  }
};

TEST_F(ScriptShaping, SaraAmSplitsAndItsNikhahitGoesBeforeTheToneMarks) {
  ASSERT_TRUE(open(southEastAsianFont(true)));
  struct Case {
    const char* name;
    std::u16string in, out;
  } cases[] = {
      {"Thai KO KAI, MAI EK, SARA AM", u"\u0E01\u0E48\u0E33", u"\u0E01\u0E4D\u0E48\u0E32"},
      {"Thai, two tone marks", u"\u0E01\u0E48\u0E49\u0E33\u0E01", u"\u0E01\u0E4D\u0E48\u0E49\u0E32\u0E01"},
      {"Thai, no tone mark", u"\u0E01\u0E33", u"\u0E01\u0E4D\u0E32"},
      {"Lao KO, MAI EK, AM", u"\u0E81\u0EC8\u0EB3", u"\u0E81\u0ECD\u0EC8\u0EB2"},
      {"a Thai tone mark does not move Lao NIGGAHITA", u"\u0E81\u0E48\u0EB3", u"\u0E81\u0E48\u0ECD\u0EB2"},
  };
  for (const Case& c : cases) {
    GlyphBuffer* b = text(c.in);
    ASSERT_EQ(shaperKindOfScript(GlyphBuffer::scriptIndex(b, 0)), kShaperThaiLao) << c.name;
    EXPECT_EQ(analyseThaiLao(b, 0, GlyphBuffer::count(b)), static_cast<int32_t>(c.out.size())) << c.name;
    EXPECT_EQ(fonttest::glyphText(b), c.out) << c.name;
  }
  // The range's first slot bounds the move: a tone mark before it stays there.
  GlyphBuffer* b = text(u"\u0E01\u0E48\u0E33");
  EXPECT_EQ(analyseThaiLao(b, 2, 3), 4);
  EXPECT_EQ(fonttest::glyphText(b), u"\u0E01\u0E48\u0E4D\u0E32");
  EXPECT_EQ(GlyphBuffer::shapingForm(b, 2), 0x4Du);
  EXPECT_EQ(GlyphBuffer::shapingForm(b, 0), 0u);  // outside the range
}

TEST_F(ScriptShaping, ThaiMarksTakePositionedGlyphsOnlyInFontsWithoutGsub) {
  struct Case {
    const char* name;
    std::u16string in;
    std::vector<uint32_t> out;
  } cases[] = {
      {"PO PLA, SARA I", u"\u0E1B\u0E34", {0x0E1B, 0xF701}},
      {"KO KAI, MAI EK", u"\u0E01\u0E48", {0x0E01, 0xF70A}},
      {"PO PLA, MAI EK", u"\u0E1B\u0E48", {0x0E1B, 0xF705}},
      {"PO PLA, SARA I, MAI EK", u"\u0E1B\u0E34\u0E48", {0x0E1B, 0xF701, 0xF713}},
      {"KO KAI, SARA I, MAI EK", u"\u0E01\u0E34\u0E48", {0x0E01, 0x0E34, 0x0E48}},
      {"YO YING, SARA U", u"\u0E0D\u0E38", {0xF70F, 0x0E38}},
      {"THO THAN, SARA U", u"\u0E10\u0E38", {0xF700, 0x0E38}},
      {"DO CHADA, SARA U", u"\u0E0E\u0E38", {0x0E0E, 0xF718}},
      {"a base resets the above flag", u"\u0E1B\u0E34\u0E01\u0E48", {0x0E1B, 0xF701, 0x0E01, 0xF70A}},
      {"PO PLA, YAMAKKAN (no positioned form)", u"\u0E1B\u0E4E", {0x0E1B, 0x0E4E}},
      {"Lao KO, MAI EK", u"\u0E81\u0EC8", {0x0E81, 0x0EC8}},
      {"Lao FO TAM, vowel I", u"\u0E9F\u0EB4", {0x0E9F, 0x0EB4}},
  };
  ASSERT_TRUE(open(southEastAsianFont(true)));
  for (const Case& c : cases) {
    std::vector<uint32_t> want;
    for (uint32_t code : c.out) want.push_back(thaiGlyph(code));
    EXPECT_EQ(glyphsOf(shapeRun(c.in)), want) << c.name;
  }

  // With a GSUB table (whose lookup matches nothing here) every mark keeps its own glyph.
  Tables withGsub = southEastAsianFont(true);
  withGsub["GSUB"] =
      fonttest::simpleLayout({{"ccmp", {0}}}, {{1, 0, {fonttest::singleSubstitution2({1}, {2})}}}, "thai");
  ASSERT_TRUE(open(withGsub));
  for (const Case& c : cases) {
    std::vector<uint32_t> want;
    for (char16_t code : c.in) want.push_back(thaiGlyph(code));
    EXPECT_EQ(glyphsOf(shapeRun(c.in)), want) << c.name << ", with GSUB";
  }

  // A font without the positioned forms keeps the plain glyphs rather than taking glyph 0.
  ASSERT_TRUE(open(southEastAsianFont(false)));
  EXPECT_EQ(glyphsOf(shapeRun(u"\u0E1B\u0E34\u0E48\u0E0D\u0E38")),
            (std::vector<uint32_t>{thaiGlyph(0x0E1B), thaiGlyph(0x0E34), thaiGlyph(0x0E48), thaiGlyph(0x0E0D),
                                   thaiGlyph(0x0E38)}));
  EXPECT_EQ(status, 0);
}

TEST_F(ScriptShaping, TibetanClusters) {
  ASSERT_TRUE(open(southEastAsianFont(true)));
  struct Case {
    const char* name;
    std::u16string in, out;
  } cases[] = {
      {"KA, I, AA: AA first", u"\u0F40\u0F72\u0F71", u"\u0F40\u0F71\u0F72"},
      {"two slots are left alone", u"\u0F40\u0F72", u"\u0F40\u0F72"},
      {"equal classes keep their order", u"\u0F40\u0F80\u0F72\u0F71", u"\u0F40\u0F71\u0F80\u0F72"},
      {"composite II splits, then sorts", u"\u0F40\u0F72\u0F73", u"\u0F40\u0F71\u0F72\u0F72"},
      {"composite vocalic RR into three", u"\u0F40\u0F77", u"\u0F40\u0FB2\u0F71\u0F80"},
      {"subjoined letter before the vowels", u"\u0F40\u0F74\u0F90", u"\u0F40\u0F90\u0F74"},
      {"a control starting a cluster goes", u"\u0001\u0F40\u0F72\u0F71", u"\u0F40\u0F71\u0F72"},
      {"a soft hyphen starting a cluster goes", u"\u0F40\u00AD\u0F40", u"\u0F40\u0F40"},
  };
  for (const Case& c : cases) {
    GlyphBuffer* b = text(c.in);
    ASSERT_EQ(shaperKindOfScript(GlyphBuffer::scriptIndex(b, GlyphBuffer::count(b) - 1)), kShaperTibetan)
        << c.name;
    EXPECT_EQ(analyseTibetan(b, 0, GlyphBuffer::count(b)), static_cast<int32_t>(c.out.size())) << c.name;
    EXPECT_EQ(fonttest::glyphText(b), c.out) << c.name;
    EXPECT_EQ(GlyphBuffer::count(b), static_cast<int32_t>(c.out.size())) << c.name;  // removed, not hidden
  }

  // A tab opening a cluster (the cluster set by hand) makes the whole cluster one space slot.
  GlyphBuffer* tab = text(u"\u0F40\t\u0F71\u0F72\u0F40");
  for (int32_t i : {2, 3}) GlyphBuffer::setSourceMark(tab, i, 0);
  EXPECT_EQ(analyseTibetan(tab, 0, 5), 3);
  EXPECT_EQ(fonttest::glyphText(tab), u"\u0F40 \u0F40");
  EXPECT_EQ(GlyphBuffer::slotKind(tab, 1), kSlotCharacter);
}

TEST_F(ScriptShaping, TibetanAddsTheAboveAndBelowFeatures) {
  Tables t = southEastAsianFont(false);
  t["GSUB"] = fonttest::simpleLayout({{"abvs", {0}}, {"blws", {1}}},
                                     {{1, 0, {fonttest::singleSubstitution2({thaiGlyph(0x0F72)}, {40})}},
                                      {1, 0, {fonttest::singleSubstitution2({thaiGlyph(0x0F90)}, {41})}}},
                                     "tibt");
  t["GPOS"] = fonttest::simpleLayout({{"abvm", {0}}, {"blwm", {1}}},
                                     {{1, 0, {fonttest::singlePositioning1({40}, 0x4, {7})}},
                                      {1, 0, {fonttest::singlePositioning1({41}, 0x4, {9})}}},
                                     "tibt");
  ASSERT_TRUE(open(t));
  GlyphBuffer* b = shapeRun(u"\u0F40\u0F90\u0F72");
  EXPECT_EQ(glyphsOf(b), (std::vector<uint32_t>{thaiGlyph(0x0F40), 41, 40}));
  EXPECT_EQ(advances(b), (std::vector<int32_t>{500, 509, 507}));
  // The generic pair, for contrast, applies none of them.
  GlyphBuffer* generic = text(u"\u0F40\u0F90\u0F72");
  const int32_t end = analyseGeneric(generic, 0, 3);
  mapGlyphs(generic);
  shapeGeneric(generic, 0, end, 0);
  EXPECT_EQ(glyphsOf(generic),
            (std::vector<uint32_t>{thaiGlyph(0x0F40), thaiGlyph(0x0F90), thaiGlyph(0x0F72)}));
}

}  // namespace
}  // namespace shaper_tests
}  // namespace fontengine
