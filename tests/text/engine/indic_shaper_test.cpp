// The Indic and Khmer shaper over fonts the tests write: the category tables and two-part signs, the
// analysis (shaping forms and the ligature masks joiners leave), the syllable reordering, the feature stages
// with their conditions and their order, and fonts with only the older script tags or without GSUB. The
// lookups of each font turn what they join into glyphs of their own, so the result shows what applied.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/text/engine/layout_fixture_tables.h"
#include "text/engine/layout/paragraph_analysis.h"
#include "text/engine/layout/shapers/script_shapers.h"

namespace fontengine {
namespace indic_tests {
namespace {

using fonttest::LayoutFeature;
using fonttest::LayoutLookup;
using fonttest::Tables;

// U+0900..U+0DFF are glyphs c − 0x800, U+1780..U+17FF glyphs c − 0x1000; glyphs 2100 to 2109 are made by
// lookups. Every glyph advances 500 of 1000 units.
constexpr uint32_t gl(uint32_t c) {
  return c >= 0x1780 ? c - 0x1000 : c >= 0x0900 ? c - 0x800 : c;
}

// Devanagari, Bengali, Malayalam, Telugu and Khmer letters the cases use.
constexpr uint32_t KA = 0x0915, SSA = 0x0937, RA = 0x0930, VIRAMA = 0x094D, I = 0x093F, AA = 0x093E,
                   E = 0x0947, ANUSVARA = 0x0902;
constexpr uint32_t bKA = 0x0995, bRA = 0x09B0, bYA = 0x09AF, bVIRAMA = 0x09CD, bAA = 0x09BE, bE = 0x09C7,
                   bO = 0x09CB;
constexpr uint32_t mKA = 0x0D15, mRA = 0x0D30, mVIRAMA = 0x0D4D;
constexpr uint32_t tKA = 0x0C15, tVIRAMA = 0x0C4D, tU = 0x0C41;
constexpr uint32_t kKA = 0x1780, kCOENG = 0x17D2, kOE = 0x17BE, kE = 0x17C1, kI = 0x17B7, kSHIFTER = 0x17C9;
constexpr uint32_t ZWJ = 0x200D, ZWNJ = 0x200C;

constexpr uint32_t kHalf = 2101, kReph = 2102, kJoined = 2103, kBelow = 2104, kPreBase = 2105, kPost = 2106,
                   kAbove = 2107, kInitial = 2108, kVowelReph = 2109;

Tables indicBaseFont() {
  Tables t = fonttest::minimalFont(1000);
  t["hhea"] = fonttest::horizontalHeader(800, -200, 0, 1);
  t["hmtx"] = fonttest::metricsTable({{500, 0}});
  t["cmap"] = fonttest::cmapTable(
      {{3, 1,
        fonttest::cmapFormat4(
            {{0x20, 0x20, 0}, {0x0900, 0x0DFF, -0x800}, {0x1780, 0x17FF, -0x1000}, {0xFFFF, 0xFFFF, 1}})}});
  return t;
}

// A lookup that never matches: the font has GSUB and the script, and forms nothing.
LayoutLookup inertLookup() {
  return {1, 0, {fonttest::singleSubstitution2({1}, {2})}};
}
LayoutLookup ligature(uint32_t first, std::vector<uint32_t> rest, uint32_t glyph, uint32_t flag = 0) {
  for (uint32_t& c : rest) c = gl(c);
  return {4, flag, {fonttest::ligatureSubstitution(gl(first), {{glyph, rest}})}};
}
LayoutLookup single(uint32_t from, uint32_t to) {
  return {1, 0, {fonttest::singleSubstitution2({gl(from)}, {to})}};
}

struct IndicShaping : fonttest::OpenTypeLayoutTest {
  GlyphBuffer* text(const std::vector<uint32_t>& codes) {
    std::vector<int32_t> signedCodes(codes.begin(), codes.end());
    GlyphBuffer* b = GlyphBuffer::create(a, &status, 0);
    runs.push_back(b);
    fonttest::appendTo(b, fonttest::utf16Of(signedCodes), 0);
    analyseParagraphs(b, 0, GlyphBuffer::count(b));
    for (int32_t i = 0; i < GlyphBuffer::count(b); ++i) GlyphBuffer::setFont(b, i, face);
    return b;
  }
  const ScriptShaper& shaperOf(const GlyphBuffer* b) {
    return scriptShapers[shaperKindOfScript(GlyphBuffer::scriptIndex(b, 0))];
  }
  // Analysed only: the characters still stand in the slots.
  GlyphBuffer* analysed(const std::vector<uint32_t>& codes) {
    GlyphBuffer* b = text(codes);
    shaperOf(b).analyse(b, 0, GlyphBuffer::count(b));
    return b;
  }
  // The script's whole road: analysis, glyphs, shaping.
  GlyphBuffer* shaped(const std::vector<uint32_t>& codes) {
    GlyphBuffer* b = text(codes);
    const ScriptShaper& shaper = shaperOf(b);
    const int32_t end = shaper.analyse(b, 0, GlyphBuffer::count(b));
    for (int32_t i = 0; i < end; ++i) {
      if (!GlyphBuffer::isCharacter(b, i)) continue;
      const uint32_t c = static_cast<uint32_t>(GlyphBuffer::glyph(b, i));
      GlyphBuffer::setGlyph(b, i, static_cast<int32_t>(FontFace::glyphIndex(&status, face, c)));
      GlyphBuffer::setSlotKind(b, i, kSlotGlyph);
    }
    EXPECT_EQ(shaper.shape(b, 0, end, 0), GlyphBuffer::count(b));
    return b;
  }
  bool openWith(const char* script, const std::vector<LayoutFeature>& features,
                const std::vector<LayoutLookup>& lookups, const Tables& extra = {}) {
    Tables t = indicBaseFont();
    std::vector<LayoutLookup> all = lookups;
    std::vector<LayoutFeature> listed = features;
    if (all.empty()) {
      all.push_back(inertLookup());
      listed.push_back({"ccmp", {0}});
    }
    t["GSUB"] = fonttest::simpleLayout(listed, all, script);
    for (const auto& [tag, table] : extra) t[tag] = table;
    return open(t) != nullptr;
  }
  static std::vector<uint32_t> glyphsFor(const std::vector<uint32_t>& codes) {
    std::vector<uint32_t> out;
    for (uint32_t c : codes) out.push_back(gl(c));
    return out;
  }
  static std::vector<uint32_t> forms(const GlyphBuffer* b) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < GlyphBuffer::count(b); ++i) out.push_back(GlyphBuffer::shapingForm(b, i));
    return out;
  }
  // The masks of the joints between slots (marks 1 to count − 1).
  static std::vector<uint32_t> joints(const GlyphBuffer* b) {
    std::vector<uint32_t> out;
    for (int32_t i = 1; i < GlyphBuffer::count(b); ++i) out.push_back(GlyphBuffer::ligatureMask(b, i));
    return out;
  }
  static std::vector<uint32_t> characters(const GlyphBuffer* b) { return glyphsOf(b); }
};

TEST_F(IndicShaping, CategoriesAndTwoPartSigns) {
  struct Case {
    uint32_t c, category;
  } cases[] = {
      {KA, 0x01},   {RA, 0x71},     {bRA, 0x51},    {mRA, 0xC1},    {bYA, 0x81},      {VIRAMA, 0x02},
      {I, 0x04},    {AA, 0x14},     {E, 0x24},      {0x0941, 0x34}, {ANUSVARA, 0x26}, {0x093C, 0x35},
      {tU, 0x54},   {0x0C3F, 0x64}, {bO, 0x0C},     {kKA, 0x41},    {kSHIFTER, 0x65}, {kCOENG, 0x02},
      {0x20, 0x01}, {0xA0, 0x01},   {0x25CC, 0x01}, {'A', 0},       {0x0DFF, 0},      {0x1800, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(indicCategoryOf(static_cast<int32_t>(c.c)), c.category) << std::hex << c.c;

  ASSERT_TRUE(openWith("dev2", {}, {}));
  struct Split {
    uint32_t sign;
    int32_t added;
    std::vector<uint32_t> parts;
  } splits[] = {
      {bO, 1, {bE, bAA}},
      {0x0CCB, 2, {0x0CC6, 0x0CC2, 0x0CD5}},
      {0x0DDD, 2, {0x0DD9, 0x0DCF, 0x0DCA}},
      {KA, 0, {KA}},
  };
  for (const Split& s : splits) {
    GlyphBuffer* b = text({s.sign});
    EXPECT_EQ(splitIndicVowel(b, 0, static_cast<int32_t>(s.sign)), s.added) << std::hex << s.sign;
    EXPECT_EQ(characters(b), s.parts) << std::hex << s.sign;
  }
}

TEST_F(IndicShaping, AnalysisSetsFormsAndJoints) {
  ASSERT_TRUE(openWith("dev2", {}, {}));
  struct Case {
    const char* name;
    std::vector<uint32_t> in, out, forms, joints;
  } cases[] = {
      {"consonant part and matra", {KA, VIRAMA, SSA, I}, {KA, VIRAMA, SSA, I}, {1, 2, 1, 0x04}, {3, 3, 3}},
      {"reph", {RA, VIRAMA, KA}, {RA, VIRAMA, KA}, {0x71, 0x71, 1}, {3, 3}},
      {"ZWJ after the virama: no reph", {RA, VIRAMA, ZWJ, KA}, {RA, VIRAMA, KA}, {1, 2, 1}, {1, 0}},
      {"ZWNJ after the virama", {KA, VIRAMA, ZWNJ, SSA}, {KA, VIRAMA, SSA}, {1, 2, 1}, {0, 0}},
      {"a final virama joins nothing", {KA, VIRAMA}, {KA, VIRAMA}, {1, 2}, {0}},
      {"Devanagari RA as a trailing form", {KA, VIRAMA, RA}, {KA, VIRAMA, RA}, {1, 0x61, 0x61}, {3, 3}},
      {"Bengali O splits", {bKA, bO}, {bKA, bE, bAA}, {1, 0x04, 0x14}, {3, 3}},
      {"Bengali post-base YA", {bKA, bVIRAMA, bYA}, {bKA, bVIRAMA, bYA}, {1, 0x81, 0x81}, {3, 3}},
      {"Malayalam pre-base RA", {mKA, mVIRAMA, mRA}, {mKA, mVIRAMA, mRA}, {1, 0xC1, 0xC1}, {3, 3}},
      {"Khmer OE splits", {kKA, kOE}, {kKA, kE, kOE}, {1, 0x04, 0x24}, {3, 3}},
      {"Khmer shifter to the end of the consonant part",
       {kKA, kSHIFTER, kCOENG, kKA},
       {kKA, kCOENG, kKA, kSHIFTER},
       {1, 0x41, 0x41, 0x65},
       {3, 3, 3}},
      {"a shifter before an above vowel", {kKA, kSHIFTER, kI}, {kKA, kSHIFTER, kI}, {1, 0x35, 0x24}, {3, 3}},
      {"a shifter after ZWNJ keeps its form",
       {kKA, ZWNJ, kSHIFTER, kI},
       {kKA, kSHIFTER, kI},
       {1, 0x25, 0x24},
       {3, 3}},
  };
  for (const Case& c : cases) {
    GlyphBuffer* b = analysed(c.in);
    ASSERT_EQ(GlyphBuffer::nextClusterStart(b, 0, GlyphBuffer::count(b)), GlyphBuffer::count(b)) << c.name;
    EXPECT_EQ(characters(b), c.out) << c.name;
    EXPECT_EQ(forms(b), c.forms) << c.name;
    EXPECT_EQ(joints(b), c.joints) << c.name;
  }
  EXPECT_EQ(status, 0u);
}

TEST_F(IndicShaping, ARefusedSplitLeavesTheSignWholeAndSaysSo) {
  ASSERT_TRUE(openWith("bng2", {}, {}));
  for (const std::vector<uint32_t>& in : {std::vector<uint32_t>{bKA, bO}, std::vector<uint32_t>{kKA, kOE}}) {
    GlyphBuffer* b = text(in);
    allocator.failFrom = allocator.requests;
    EXPECT_EQ(shaperOf(b).analyse(b, 0, 2), 2) << std::hex << in[1];
    allocator.failFrom = -1;
    EXPECT_EQ(characters(b), in) << std::hex << in[1];
    EXPECT_NE(GlyphBuffer::status(b), 0u) << std::hex << in[1];
  }
}

TEST_F(IndicShaping, SyllablesReorderIntoVisualOrder) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<LayoutFeature> features;
    std::vector<LayoutLookup> lookups;
    std::vector<uint32_t> in, out;  // the output in characters (U+0900 on) or glyphs
  } cases[] = {
      {"with a half KA the I sign goes before the conjunct",
       "dev2",
       {{"half", {0}}},
       {ligature(KA, {VIRAMA}, kHalf)},
       {KA, VIRAMA, SSA, I},
       {I, kHalf, SSA}},
      {"without a half form the I sign follows the virama",
       "dev2",
       {},
       {},
       {KA, VIRAMA, SSA, I},
       {KA, VIRAMA, I, SSA}},
      {"the reph after the base and post matras, before anusvara",
       "dev2",
       {{"rphf", {0}}},
       {ligature(RA, {VIRAMA}, kReph)},
       {RA, VIRAMA, KA, AA, ANUSVARA},
       {KA, AA, kReph, ANUSVARA}},
      {"an unformed reph moves as two slots", "dev2", {}, {}, {RA, VIRAMA, KA, AA}, {KA, AA, RA, VIRAMA}},
      {"the reph after a pre-base matra's base",
       "dev2",
       {{"rphf", {0}}},
       {ligature(RA, {VIRAMA}, kReph)},
       {RA, VIRAMA, KA, I},
       {I, KA, kReph}},
      {"a reph before a base part with a virama stays, the I sign follows the virama",
       "dev2",
       {{"rphf", {0}}},
       {ligature(RA, {VIRAMA}, kReph)},
       {RA, VIRAMA, KA, VIRAMA, SSA, I},
       {kReph, KA, VIRAMA, I, SSA}},
      {"the Bengali reph before post-base forms and post matras",
       "bng2",
       {{"rphf", {0}}},
       {ligature(bRA, {bVIRAMA}, kReph)},
       {bRA, bVIRAMA, bKA, bVIRAMA, bYA, bAA},
       {bKA, kReph, bVIRAMA, bYA, bAA}},
      {"Bengali O: its E before the consonant", "bng2", {}, {}, {bKA, bO}, {bE, bKA, bAA}},
      {"Malayalam RA after a virama before the base",
       "mlm2",
       {},
       {},
       {mKA, mVIRAMA, mRA},
       {mVIRAMA, mRA, mKA}},
      {"Malayalam, older tag: virama and RA exchanged first",
       "mlym",
       {},
       {},
       {mKA, mVIRAMA, mRA},
       {mRA, mVIRAMA, mKA}},
      {"a Telugu 0x54 matra right after the base",
       "tel2",
       {},
       {},
       {tKA, tVIRAMA, tKA, tU},
       {tKA, tU, tVIRAMA, tKA}},
      {"Khmer OE: U+17C1 before the consonant", "khmr", {}, {}, {kKA, kOE}, {kE, kKA, kOE}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(openWith(c.script, c.features, c.lookups)) << c.name;
    std::vector<uint32_t> want;
    for (uint32_t g : c.out) want.push_back(g >= 0x0900 ? gl(g) : g);
    EXPECT_EQ(glyphsOf(shaped(c.in)), want) << c.name;
  }
  EXPECT_EQ(status, 0u);
}

// Each basic-form feature turns the glyph the one before it made into the next; the lookup list holds them
// in reverse, so only features applied one at a time in their order reach the last glyph. The features
// whose condition a plain consonant fails would turn it into glyph 2999.
TEST_F(IndicShaping, FeatureStagesRunOneAtATimeInOrder) {
  const char* stages[] = {"ccmp", "locl", "nukt", "akhn", "rphf", "rkrf", "pref", "blwf", "abvf", "pstf",
                          "half", "vatu", "cjct", "init", "pres", "clig", "abvs", "blws", "psts", "haln"};
  const std::set<std::string> refused = {"rphf", "pref", "blwf", "abvf", "pstf"};
  std::vector<LayoutFeature> features;
  std::vector<LayoutLookup> lookups;
  uint32_t glyph = gl(KA);
  const uint32_t n = static_cast<uint32_t>(std::size(stages));
  for (uint32_t k = 0; k < n; ++k) {
    features.push_back({stages[k], {n - 1 - k}});
    const bool refuses = refused.count(stages[k]) != 0;
    lookups.insert(lookups.begin(),
                   {1, 0, {fonttest::singleSubstitution2({glyph}, {refuses ? 2999 : 3000 + k})}});
    if (!refuses) glyph = 3000 + k;
  }
  ASSERT_TRUE(openWith("dev2", features, lookups));
  EXPECT_EQ(glyphsOf(shaped({KA})), (std::vector<uint32_t>{glyph}));
  EXPECT_EQ(glyph, 3000 + n - 1);
}

TEST_F(IndicShaping, FeatureConditions) {
  struct Case {
    const char* name;
    const char* script;
    const char* feature;
    LayoutLookup lookup;
    std::vector<uint32_t> in, out;
  } cases[] = {
      {"half inside a syllable",
       "dev2",
       "half",
       ligature(KA, {VIRAMA}, kHalf),
       {KA, VIRAMA, SSA},
       {kHalf, SSA}},
      {"no half at the syllable's end",
       "dev2",
       "half",
       ligature(KA, {VIRAMA}, kHalf),
       {KA, VIRAMA},
       {KA, VIRAMA}},
      {"no akhn at the syllable's end",
       "dev2",
       "akhn",
       ligature(KA, {VIRAMA}, kJoined),
       {KA, VIRAMA},
       {KA, VIRAMA}},
      {"akhn inside", "dev2", "akhn", ligature(KA, {VIRAMA, SSA}, kJoined), {KA, VIRAMA, SSA}, {kJoined}},
      {"no rkrf at the end", "dev2", "rkrf", ligature(KA, {VIRAMA}, kJoined), {KA, VIRAMA}, {KA, VIRAMA}},
      {"no cjct at the end", "dev2", "cjct", ligature(KA, {VIRAMA}, kJoined), {KA, VIRAMA}, {KA, VIRAMA}},
      {"no cjct across ZWNJ",
       "dev2",
       "cjct",
       ligature(KA, {VIRAMA, SSA}, kJoined),
       {KA, VIRAMA, ZWNJ, SSA},
       {KA, VIRAMA, SSA}},
      {"no reph after ZWJ",
       "dev2",
       "rphf",
       ligature(RA, {VIRAMA}, kReph),
       {RA, VIRAMA, ZWJ, KA},
       {RA, VIRAMA, KA}},
      {"a half RA after ZWJ",
       "dev2",
       "half",
       ligature(RA, {VIRAMA}, kHalf),
       {RA, VIRAMA, ZWJ, KA},
       {kHalf, KA}},
      {"rphf needs the reph",
       "dev2",
       "rphf",
       ligature(KA, {VIRAMA}, kReph),
       {KA, VIRAMA, SSA},
       {KA, VIRAMA, SSA}},
      {"pref forms the pre-base RA",
       "mlm2",
       "pref",
       ligature(mVIRAMA, {mRA}, kPreBase),
       {mKA, mVIRAMA, mRA},
       {kPreBase, mKA}},
      {"blwf forms the Khmer subscript",
       "khmr",
       "blwf",
       ligature(kCOENG, {kKA}, kBelow),
       {kKA, kCOENG, kKA},
       {kKA, kBelow}},
      {"blwf takes a shifter before an above vowel",
       "khmr",
       "blwf",
       single(kSHIFTER, kBelow),
       {kKA, kSHIFTER, kI},
       {kKA, kBelow, kI}},
      {"but not one after ZWNJ",
       "khmr",
       "blwf",
       single(kSHIFTER, kBelow),
       {kKA, ZWNJ, kSHIFTER, kI},
       {kKA, kSHIFTER, kI}},
      {"pstf forms the post-base YA",
       "bng2",
       "pstf",
       ligature(bVIRAMA, {bYA}, kPost),
       {bKA, bVIRAMA, bYA},
       {bKA, kPost}},
      {"abvf takes an above matra", "dev2", "abvf", single(E, kAbove), {KA, E}, {KA, kAbove}},
      {"abvf leaves a consonant", "dev2", "abvf", single(KA, kAbove), {KA, E}, {KA, E}},
      {"init at word starts",
       "dev2",
       "init",
       single(KA, kInitial),
       {KA, 0x20, KA, KA},
       {kInitial, 0x20, kInitial, KA}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(openWith(c.script, {{c.feature, {0}}}, {c.lookup})) << c.name;
    std::vector<uint32_t> want;
    for (uint32_t g : c.out) want.push_back(g >= 0x0900 ? gl(g) : g);
    EXPECT_EQ(glyphsOf(shaped(c.in)), want) << c.name;
  }
  EXPECT_EQ(status, 0u);
}

// A presentation lookup that passes over base glyphs joins a vowel sign with the reph of its own syllable,
// never with the reph of the next one.
TEST_F(IndicShaping, SyllableFeaturesStayInsideTheirSyllable) {
  Tables gdef;
  fonttest::GdefParts parts;
  parts.glyphClasses = fonttest::classDef2({{gl(KA), gl(KA), 1}});
  gdef["GDEF"] = fonttest::gdefTable(parts);
  ASSERT_TRUE(openWith("dev2", {{"rphf", {0}}, {"pres", {1}}},
                       {ligature(RA, {VIRAMA}, kReph),
                        {4, 2, {fonttest::ligatureSubstitution(gl(I), {{kVowelReph, {kReph}}})}}},
                       gdef));
  EXPECT_EQ(glyphsOf(shaped({RA, VIRAMA, KA, I})), (std::vector<uint32_t>{kVowelReph, gl(KA)}));
  EXPECT_EQ(glyphsOf(shaped({KA, I, RA, VIRAMA, KA})), (std::vector<uint32_t>{gl(I), gl(KA), gl(KA), kReph}));
}

TEST_F(IndicShaping, AFontWithoutGsubKeepsLogicalOrderAndPositions) {
  Tables t = indicBaseFont();
  // Without GSUB the script has no newer tag: positioning uses the older one.
  t["GPOS"] = fonttest::simpleLayout({{"abvm", {0}}},
                                     {{1, 0, {fonttest::singlePositioning1({gl(I)}, 0x4, {7})}}}, "deva");
  ASSERT_TRUE(open(t));
  GlyphBuffer* devanagari = shaped({KA, VIRAMA, SSA, I});
  EXPECT_EQ(glyphsOf(devanagari), glyphsFor({KA, VIRAMA, SSA, I}));
  EXPECT_EQ(GlyphBuffer::advance(devanagari, 3), 507);
  // Nor are the virama and RA of a pre-base form exchanged: such a font forms nothing from them.
  EXPECT_EQ(glyphsOf(shaped({mKA, mVIRAMA, mRA})), glyphsFor({mKA, mVIRAMA, mRA}));
  EXPECT_EQ(status, 0u);
}

}  // namespace
}  // namespace indic_tests
}  // namespace fontengine
