// The layout driver and GSUB over fonts the tests write: feature and lookup selection, glyph skipping by
// lookup flags and GDEF, the substitution subtables, contextual rules and their nested records, the bounds on
// nested lookups, GDEF carets and the tool-built check.
#include <gtest/gtest.h>

#include "tests/text/engine/layout_fixture_tables.h"

namespace fontengine {
namespace gsub_tests {
namespace {

using fonttest::Bytes;
using fonttest::ByteVector;
using fonttest::LayoutLookup;
using fonttest::OffsetTable;
using fonttest::RecordingFilter;
using fonttest::Tables;
using fonttest::tagOf;

using LayoutSelection = fonttest::OpenTypeLayoutTest;
using GlyphSkipping = fonttest::OpenTypeLayoutTest;
using Substitution = fonttest::OpenTypeLayoutTest;
using ContextRules = fonttest::OpenTypeLayoutTest;
using LayoutFaceQueries = fonttest::OpenTypeLayoutTest;

// A lookup that changes nothing in these tests (it covers glyph 999).
LayoutLookup idle() {
  return {1, 0, {fonttest::singleSubstitution1({999}, 1)}};
}

LayoutLookup single(uint32_t from, uint32_t to, uint32_t flag = 0) {
  return {1, flag, {fonttest::singleSubstitution2({from}, {to})}};
}

TEST_F(LayoutSelection, OneLookupOfTwoFeaturesRunsOnceWithBothRequests) {
  ASSERT_TRUE(openLayout(
      {{"GSUB", fonttest::simpleLayout(
                    {{"liga", {3}}, {"kern", {3}}},
                    {idle(), idle(), idle(), {1, 0, {fonttest::singleSubstitution1({10, 11}, 1)}}})}}));
  GlyphBuffer* b = run({10});
  RecordingFilter filter;
  apply("GSUB", {"liga", "kern"}, b, &filter.base);
  EXPECT_EQ(glyphsOf(b), std::vector<uint32_t>{11});
  ASSERT_EQ(filter.requests.size(), 1u);
  EXPECT_EQ(filter.requests[0], (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(GlyphBuffer::status(b), 0u);
}

TEST_F(LayoutSelection, LookupListOrderWinsOverRequestOrder) {
  ASSERT_TRUE(openLayout(
      {{"GSUB", fonttest::simpleLayout({{"liga", {2}}, {"ccmp", {5}}},
                                       {idle(), idle(), single(10, 20), idle(), idle(), single(20, 30)})}}));
  for (auto order : {std::vector<const char*>{"liga", "ccmp"}, std::vector<const char*>{"ccmp", "liga"}}) {
    GlyphBuffer* b = run({10});
    apply("GSUB", order, b);
    EXPECT_EQ(glyphsOf(b), std::vector<uint32_t>{30}) << order[0];
  }
}

TEST_F(LayoutSelection, TheRequiredFeatureComesOnlyWhenAsked) {
  // rlig (feature 1) is the language system's required feature and one of its features.
  ASSERT_TRUE(openLayout(
      {{"GSUB", fonttest::layoutTable({{"latn", {0}, {{"TRK ", {0, 1}, 1}}, true}},
                                      {{"liga", {0}}, {"rlig", {1}}}, {single(10, 11), single(20, 21)})}}));
  GlyphBuffer* b = run({10, 20});
  apply("GSUB", {"liga"}, b, nullptr, tagOf("latn"), tagOf("TRK "));
  EXPECT_EQ(glyphsOf(b), (std::vector<uint32_t>{11, 20}));
  GlyphBuffer* asked = run({10, 20});
  apply("GSUB", {"liga", "rlig"}, asked, nullptr, tagOf("latn"), tagOf("TRK "));
  EXPECT_EQ(glyphsOf(asked), (std::vector<uint32_t>{11, 21}));
}

TEST_F(LayoutSelection, VerticalFormsComeFromTheFeatureListForTrueTypeFacesOnly) {
  // The language system lists only liga; the FeatureList's first vert is feature 2.
  const ByteVector gsub =
      fonttest::layoutTable({{"hani", {0}}}, {{"liga", {0}}, {"smcp", {1}}, {"vert", {2}}, {"vert", {3}}},
                            {idle(), idle(), single(10, 11), single(10, 12)});
  ASSERT_TRUE(openLayout({{"GSUB", gsub}}));
  GlyphBuffer* trueType = run({10});
  apply("GSUB", {"vert"}, trueType, nullptr, tagOf("hani"));
  EXPECT_EQ(glyphsOf(trueType), std::vector<uint32_t>{11});
  EXPECT_EQ(FontFace::hasLayoutLookups(face, &status, tagOf("GSUB"), tagOf("hani"), tagOf("dflt"),
                                       std::vector<uint32_t>{tagOf("vert")}.data(), 1),
            1u);

  ASSERT_TRUE(openLayout({{"GSUB", gsub}, {"CFF ", ByteVector(16, 0)}}));
  ASSERT_TRUE(FontFace::hasCff(face));
  GlyphBuffer* cff = run({10});
  apply("GSUB", {"vert"}, cff, nullptr, tagOf("hani"));
  EXPECT_EQ(glyphsOf(cff), std::vector<uint32_t>{10});
}

TEST_F(LayoutSelection, AMissingScriptTakesTheLastDefaultRecord) {
  ASSERT_TRUE(
      openLayout({{"GSUB", fonttest::layoutTable({{"DFLT", {0}}, {"cyrl", {2}}, {"DFLT", {1}}},
                                                 {{"liga", {0}}, {"liga", {1}}, {"liga", {2}}},
                                                 {single(10, 11), single(10, 12), single(10, 13)})}}));
  GlyphBuffer* b = run({10});
  apply("GSUB", {"liga"}, b, nullptr, tagOf("grek"));
  EXPECT_EQ(glyphsOf(b), std::vector<uint32_t>{12});
  EXPECT_EQ(FontFace::hasScript(&status, face, 1, tagOf("cyrl")), 1u);
  EXPECT_EQ(FontFace::hasScript(&status, face, 1, tagOf("grek")), 0u);
  EXPECT_EQ(FontFace::hasScript(&status, face, 0, tagOf("cyrl")), 0u);  // no GPOS
}

TEST_F(LayoutSelection, LookupsPresentQuery) {
  ASSERT_TRUE(
      openLayout({{"GSUB", fonttest::simpleLayout({{"liga", {0}}, {"dlig", {}}}, {single(10, 11)})}}));
  const uint32_t liga = tagOf("liga"), dlig = tagOf("dlig");
  struct Case {
    const char* name;
    uint32_t table;
    const uint32_t* features;
    uint32_t count;
    uint32_t result;
    EngineError status;
  } cases[] = {
      {"a feature with a lookup", tagOf("GSUB"), &liga, 1, 1, 0},
      {"a feature without lookups", tagOf("GSUB"), &dlig, 1, 0, 0},
      {"no features", tagOf("GSUB"), &liga, 0, 0, 0x3790603},
      {"another table", tagOf("kern"), &liga, 1, 0, 0x3790603},
      {"a missing table", tagOf("GPOS"), &liga, 1, 0, 0},
  };
  for (const Case& c : cases) {
    EngineError s = 0;
    EXPECT_EQ(
        FontFace::hasLayoutLookups(face, &s, c.table, tagOf("latn"), tagOf("dflt"), c.features, c.count),
        c.result)
        << c.name;
    EXPECT_EQ(s, c.status) << c.name;
  }
}

// f, mark, f → a ligature of the two f when the mark is skipped.
constexpr uint32_t kF = 5, kMark = 40, kOtherMark = 41, kFf = 60;

Tables skippingFont(uint32_t flag, uint32_t markSet, bool withGdef, std::optional<OffsetTable> sets = {}) {
  Tables t;
  t["GSUB"] = fonttest::simpleLayout(
      {{"liga", {0}}}, {{4, flag, {fonttest::ligatureSubstitution(kF, {{kFf, {kF}}})}, markSet}});
  if (withGdef) {
    fonttest::GdefParts parts;
    parts.glyphClasses = fonttest::classDef1(kMark, {3, 3});
    parts.markAttachClasses = fonttest::classDef1(kMark, {1, 2});
    parts.markGlyphSets = sets;
    t["GDEF"] = fonttest::gdefTable(parts);
  }
  return t;
}

TEST_F(GlyphSkipping, LookupFlagsAndGdef) {
  const OffsetTable twoSets =
      fonttest::markGlyphSets({fonttest::coverage1({kMark}), fonttest::coverage1({kOtherMark})});
  struct Case {
    const char* name;
    Tables font;
    uint32_t mark;
    bool ligated;
    EngineError status;
  } cases[] = {
      {"IgnoreMarks without GDEF skips nothing", skippingFont(0x8, 0, false), kMark, false, 0},
      {"IgnoreMarks with GDEF", skippingFont(0x8, 0, true), kMark, true, 0},
      {"a mark filtering set skips marks outside it", skippingFont(0x10, 1, true, twoSets), kMark, true, 0},
      {"a mark filtering set keeps its marks", skippingFont(0x10, 1, true, twoSets), kOtherMark, false, 0},
      {"set index 3 of 2 sets", skippingFont(0x10, 3, true, twoSets), kMark, true, 0x31D1407},
      {"attachment type 2 skips class 1", skippingFont(0x200, 0, true), kMark, true, 0},
      {"attachment type 2 keeps class 2", skippingFont(0x200, 0, true), kOtherMark, false, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(openLayout(c.font)) << c.name;
    GlyphBuffer* b = run({kF, c.mark, kF}, {1});
    apply("GSUB", {"liga"}, b);
    EXPECT_EQ(glyphsOf(b),
              c.ligated ? (std::vector<uint32_t>{kFf, c.mark}) : (std::vector<uint32_t>{kF, c.mark, kF}))
        << c.name;
    EXPECT_EQ(GlyphBuffer::status(b), c.status) << c.name;
  }
}

TEST_F(GlyphSkipping, OnlyTheFirstGlyphClassRangeIsCached) {
  fonttest::GdefParts parts;
  parts.glyphClasses = fonttest::classDef2({{5, 6, 3}, {8, 9, 1}});
  ASSERT_TRUE(openLayout({{"GDEF", fonttest::gdefTable(parts)}}));
  EngineError s = 0;
  GlyphClassCache* cache = GlyphClassCache::build(a, &s, face->tables.GDEF);
  ASSERT_TRUE(cache);
  EXPECT_EQ((std::vector<uint32_t>{cache->start, cache->end, cache->glyphClass}),
            (std::vector<uint32_t>{5, 6, 3}));
  LayoutContext c{};
  c.gdef = face->tables.GDEF;
  c.classCache = cache;
  c.status = &s;
  EXPECT_EQ(glyphClass(&c, 6), 3u);
  EXPECT_EQ(glyphClass(&c, 9), 1u);  // read from the table
  EXPECT_EQ(glyphClass(&c, 7), 0u);
  GlyphClassCache::release(cache);

  parts.glyphClasses = fonttest::classDef1(5, {3, 3});
  ASSERT_TRUE(openLayout({{"GDEF", fonttest::gdefTable(parts)}}));
  EXPECT_EQ(GlyphClassCache::build(a, &s, face->tables.GDEF), nullptr);
  EXPECT_EQ(s, 0u);
}

TEST_F(Substitution, SingleFormatOneWrapsItsDelta) {
  ASSERT_TRUE(
      openLayout({{"GSUB", fonttest::simpleLayout(
                               {{"liga", {0}}}, {{1, 0, {fonttest::singleSubstitution1({10}, 0xFFFF)}}})}}));
  GlyphBuffer* b = run({10, 11});
  apply("GSUB", {"liga"}, b);
  EXPECT_EQ(glyphsOf(b), (std::vector<uint32_t>{9, 11}));
}

TEST_F(Substitution, MultipleContinuesAfterTheNewGlyphs) {
  // Glyph 7 becomes 7 8 9: were the walk to go on at the new 7 or 8 it would expand again.
  ASSERT_TRUE(
      openLayout({{"GSUB", fonttest::simpleLayout(
                               {{"ccmp", {0}}}, {{2, 0, {fonttest::multipleSubstitution(7, {7, 7, 7})}}})}}));
  GlyphBuffer* b = run({1, 1, 1, 1, 7, 1, 1, 1, 1, 1});
  EXPECT_EQ(apply("GSUB", {"ccmp"}, b), 12);
  EXPECT_EQ(glyphsOf(b), (std::vector<uint32_t>{1, 1, 1, 1, 7, 7, 7, 1, 1, 1, 1, 1}));
  EXPECT_FALSE(SourceMark::isAtomStart(GlyphBuffer::sourceMark(b, 5)));
}

TEST_F(Substitution, ScatteredLigatureKeepsTheMarkAndNumbersIt) {
  constexpr uint32_t kI = 7, kL = 8, kFfi = 61, kFfl = 62;
  struct Case {
    const char* name;
    std::vector<uint32_t> glyphs;
    uint32_t ligatureClass;
    std::vector<uint32_t> result;
    int32_t markAt;
    uint32_t markComponent;
    uint32_t ligatureComponents;
  } cases[] = {
      {"a mark after the first f", {kF, kMark, kF, kI}, 2, {kFfi, kMark}, 1, 0, 3},
      {"a mark after the second f", {kF, kF, kMark, kI}, 2, {kFfi, kMark}, 1, 1, 3},
      {"a ligature glyph of class 1", {kF, kF, kMark, kI}, 1, {kFfi, kMark}, 1, 0, 1},
      {"contiguous, a mark after the last component", {kF, kF, kL, kMark}, 2, {kFfl, kMark}, 1, 2, 3},
  };
  for (const Case& c : cases) {
    fonttest::GdefParts parts;
    parts.glyphClasses = fonttest::classDef2({{kMark, kMark, 3}, {kFfi, kFfl, c.ligatureClass}});
    Tables t;
    t["GDEF"] = fonttest::gdefTable(parts);
    t["GSUB"] = fonttest::simpleLayout(
        {{"liga", {0}}},
        {{4, 0x8, {fonttest::ligatureSubstitution(kF, {{kFfi, {kF, kI}}, {kFfl, {kF, kL}}})}}});
    ASSERT_TRUE(openLayout(t)) << c.name;
    std::vector<int32_t> marks;
    for (size_t i = 0; i < c.glyphs.size(); ++i) {
      if (c.glyphs[i] == kMark) marks.push_back(static_cast<int32_t>(i));
    }
    GlyphBuffer* b = run(c.glyphs, marks);
    EXPECT_EQ(apply("GSUB", {"liga"}, b), static_cast<int32_t>(c.result.size())) << c.name;
    EXPECT_EQ(glyphsOf(b), c.result) << c.name;
    EXPECT_EQ(GlyphBuffer::ligatureComponent(b, c.markAt), c.markComponent) << c.name;
    EXPECT_EQ(GlyphBuffer::ligatureComponentCount(b, 0), c.ligatureComponents) << c.name;
    EXPECT_EQ(GlyphBuffer::status(b), 0u) << c.name;
  }
}

TEST_F(Substitution, TheFirstLigatureOfTheSetThatMatchesWins) {
  constexpr uint32_t kI = 7, kL = 8, kFfi = 61;
  ASSERT_TRUE(openLayout(
      {{"GSUB", fonttest::simpleLayout(
                    {{"liga", {0}}},
                    {{4, 0, {fonttest::ligatureSubstitution(kF, {{kFfi, {kF, kI}}, {kFf, {kF}}})}}})}}));
  GlyphBuffer* ffi = run({kF, kF, kI});
  apply("GSUB", {"liga"}, ffi);
  EXPECT_EQ(glyphsOf(ffi), std::vector<uint32_t>{kFfi});
  GlyphBuffer* ffl = run({kF, kF, kL});
  apply("GSUB", {"liga"}, ffl);
  EXPECT_EQ(glyphsOf(ffl), (std::vector<uint32_t>{kFf, kL}));
}

TEST_F(Substitution, AlternateTakesTheFirstAndTheFilterCanRefuse) {
  OffsetTable set;
  set.u16(2).u16(21).u16(22);
  OffsetTable alternate;
  alternate.u16(1).offset(fonttest::coverage1({20})).u16(1).offset(set);
  ASSERT_TRUE(openLayout({{"GSUB", fonttest::simpleLayout({{"salt", {0}}}, {{3, 0, {alternate}}})}}));
  GlyphBuffer* b = run({20, 20});
  apply("GSUB", {"salt"}, b);
  EXPECT_EQ(glyphsOf(b), (std::vector<uint32_t>{21, 21}));
  RecordingFilter refuse;
  refuse.answer = 0;
  GlyphBuffer* refused = run({20});
  apply("GSUB", {"salt"}, refused, &refuse.base);
  EXPECT_EQ(glyphsOf(refused), std::vector<uint32_t>{20});
  EXPECT_EQ(refuse.positions, std::vector<std::vector<int32_t>>{{0}});
}

TEST_F(Substitution, UnsupportedTypesAndExtensionFormatsLeaveTheOtherLookups) {
  OffsetTable reverse;
  reverse.u16(1).offset(fonttest::coverage1({10})).u16(0).u16(0).u16(1).u16(11);
  ASSERT_TRUE(openLayout(
      {{"GSUB", fonttest::simpleLayout(
                    {{"liga", {0, 1, 2, 3}}},
                    {{8, 0, {reverse}},
                     {7, 0, {fonttest::extension(1, fonttest::singleSubstitution2({10}, {12}), 2)}},
                     {7, 0, {fonttest::extension(1, fonttest::singleSubstitution2({20}, {21}))}},
                     single(10, 13)})}}));
  GlyphBuffer* b = run({10, 20});
  apply("GSUB", {"liga"}, b);
  EXPECT_EQ(glyphsOf(b), (std::vector<uint32_t>{13, 21}));
  EXPECT_EQ(GlyphBuffer::status(b), 0x81B1404u);
}

TEST_F(ContextRules, LookaheadMayReachPastTheRangeToTheContextEnd) {
  ASSERT_TRUE(openLayout(
      {{"GSUB", fonttest::simpleLayout({{"calt", {0}}}, {{6, 0, {fonttest::chain1({}, {10}, {20}, {{0, 1}})}},
                                                         single(10, 11)})}}));
  GlyphBuffer* b = run({10, 20});
  const uint32_t calt = tagOf("calt");
  EXPECT_EQ(FontFace::applyLayout(face, tagOf("GSUB"), tagOf("latn"), tagOf("dflt"), &calt, 1, b, 0, 2, 0, 1,
                                  nullptr),
            1);
  EXPECT_EQ(glyphsOf(b), (std::vector<uint32_t>{11, 20}));
  GlyphBuffer* shortContext = run({10, 20});
  FontFace::applyLayout(face, tagOf("GSUB"), tagOf("latn"), tagOf("dflt"), &calt, 1, shortContext, 0, 1, 0, 1,
                        nullptr);
  EXPECT_EQ(glyphsOf(shortContext), (std::vector<uint32_t>{10, 20}));
}

TEST_F(ContextRules, ASequenceIndexBeyondTheInputEndsTheRecordsButTheRuleApplied) {
  // Lookup 0: the rule over 10 20 (records: 10 → 11, then index 2, then 20 → 21), and a second subtable that
  // turns 20 into 22 when the walk reaches it, which it must not: the applied rule moves the walk past 20.
  ASSERT_TRUE(
      openLayout({{"GSUB", fonttest::simpleLayout(
                               {{"calt", {0}}}, {{5,
                                                  0,
                                                  {fonttest::context3({{10}, {20}}, {{0, 1}, {2, 1}, {1, 2}}),
                                                   fonttest::singleSubstitution2({20}, {22})}},
                                                 single(10, 11),
                                                 single(20, 21)})}}));
  GlyphBuffer* b = run({10, 20});
  apply("GSUB", {"calt"}, b);
  EXPECT_EQ(glyphsOf(b), (std::vector<uint32_t>{11, 20}));
  EXPECT_EQ(GlyphBuffer::status(b), 0x5D61407u);
}

TEST_F(ContextRules, ClassRuleWithNestedGrowth) {
  // Context format 2: class 1 followed by class 2; the record expands the first glyph and the walk goes on
  // after the grown match.
  OffsetTable rule;
  rule.u16(2).u16(1).u16(2).u16(0).u16(1);
  OffsetTable set1;
  set1.u16(1).offset(rule);
  OffsetTable format2;
  format2.u16(2)
      .offset(fonttest::coverage1({10, 11}))
      .offset(fonttest::classDef1(10, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2}));
  format2.u16(3).null().offset(set1).null();
  ASSERT_TRUE(openLayout(
      {{"GSUB",
        fonttest::simpleLayout(
            {{"calt", {0}}}, {{5, 0, {format2}}, {2, 0, {fonttest::multipleSubstitution(11, {30, 31})}}})}}));
  GlyphBuffer* b = run({11, 20, 10, 20});
  EXPECT_EQ(apply("GSUB", {"calt"}, b), 5);
  EXPECT_EQ(glyphsOf(b), (std::vector<uint32_t>{30, 31, 20, 10, 20}));
}

TEST_F(ContextRules, SelfCallingRulesEndBounded) {
  struct Case {
    const char* name;
    std::vector<LayoutLookup> lookups;
    EngineError status;
  } cases[] = {
      {"a rule calling its own lookup", {{5, 0, {fonttest::context3({{10}}, {{0, 0}})}}}, 0},
      {"two lookups calling each other",
       {{5, 0, {fonttest::context3({{10}}, {{0, 1}})}}, {5, 0, {fonttest::context3({{10}}, {{0, 0}})}}},
       0},
      {"a rule calling itself twice per level",
       {{5, 0, {fonttest::context3({{10}}, {{0, 0}, {0, 0}})}}},
       0x850140F},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(openLayout({{"GSUB", fonttest::simpleLayout({{"calt", {0}}}, c.lookups)}})) << c.name;
    GlyphBuffer* b = run({10, 10, 10});
    EXPECT_EQ(apply("GSUB", {"calt"}, b), 3) << c.name;
    EXPECT_EQ(glyphsOf(b), (std::vector<uint32_t>{10, 10, 10})) << c.name;
    EXPECT_EQ(GlyphBuffer::status(b), c.status) << c.name;
  }
}

TEST_F(ContextRules, NestingStopsAtItsDepthLimit) {
  // Each level substitutes 10 → 10 + 1 through its own record chain: a rule at depth d calls lookup d + 1.
  // Lookups 0 to 69 are rules, 70 the substitution; depth 64 is not applied, so nothing changes.
  std::vector<LayoutLookup> lookups;
  for (uint32_t d = 0; d < 70; ++d) lookups.push_back({5, 0, {fonttest::context3({{10}}, {{0, d + 1}})}});
  lookups.push_back(single(10, 11));
  ASSERT_TRUE(openLayout({{"GSUB", fonttest::simpleLayout({{"calt", {0}}}, lookups)}}));
  GlyphBuffer* deep = run({10});
  apply("GSUB", {"calt"}, deep);
  EXPECT_EQ(glyphsOf(deep), std::vector<uint32_t>{10});
  // Starting 10 levels down the chain, the substitution is reached.
  ASSERT_TRUE(openLayout({{"GSUB", fonttest::layoutTable({{"latn", {0}}}, {{"calt", {10}}}, lookups)}}));
  GlyphBuffer* shallow = run({10});
  apply("GSUB", {"calt"}, shallow);
  EXPECT_EQ(glyphsOf(shallow), std::vector<uint32_t>{11});
}

TEST_F(LayoutFaceQueries, LigatureCarets) {
  auto caretFont = [](uint32_t format) {
    OffsetTable caret1, caret2;
    caret1.u16(format).s16(300).u16(0);
    caret2.u16(1).s16(650);
    OffsetTable ligGlyph;
    ligGlyph.u16(2).offset(caret1).offset(caret2);
    OffsetTable list;
    list.offset(fonttest::coverage1({60})).u16(1).offset(ligGlyph);
    fonttest::GdefParts parts;
    parts.ligatureCarets = list;
    return fonttest::gdefTable(parts);
  };
  ASSERT_TRUE(openLayout({{"GDEF", caretFont(1)}}));
  int32_t out[3] = {-1, -1, -1};
  EngineError s = 0;
  EXPECT_EQ(FontFace::ligatureCarets(&s, face, 60, out, 1), 2);
  EXPECT_EQ(out[0], -1);
  EXPECT_EQ(FontFace::ligatureCarets(&s, face, 60, out, 3), 2);
  EXPECT_EQ((std::vector<int32_t>{out[0], out[1]}), (std::vector<int32_t>{300, 650}));
  EXPECT_EQ(FontFace::ligatureCarets(&s, face, 61, out, 3), 0);
  EXPECT_EQ(s, 0u);
  ASSERT_TRUE(openLayout({{"GDEF", caretFont(2)}}));
  EXPECT_EQ(FontFace::ligatureCarets(&s, face, 60, out, 3), -1);
  EXPECT_EQ(s, 0x8C01404u);
}

Tables versionFont(const std::string& version) {
  Tables t = fonttest::minimalFont();
  Bytes name;
  const uint32_t length = static_cast<uint32_t>(version.size());
  name.u16(0).u16(1).u16(18).u16(1).u16(0).u16(0).u16(5).u16(length).u16(0);
  for (char ch : version) name.u8(static_cast<uint8_t>(ch));
  t["name"] = name.data;
  return t;
}

TEST_F(LayoutFaceQueries, ToolBuiltFontsByTheirVersionString) {
  struct Case {
    const char* version;
    int result;
  } cases[] = {
      {"OTF 1.006;PS 001.002;Core 1.0.35;plovtex.lib1.4", 1},
      {"Version 1.000 Core 1.0.35", 0},
      {"OTF 1.006;PS 001.002;Core 1.0.45;other1.4", 0},
      {"Version 2.0;Core 1.0.45;plovtex.lib 2.1", 1},
      {"Core 1.0", 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(open(versionFont(c.version))) << c.version;
    EXPECT_EQ(face->toolBuilt, -1);
    EXPECT_EQ(detectToolBuiltFont(face), c.result) << c.version;
    EXPECT_EQ(face->toolBuilt, c.result);
    face->toolBuilt = 1 - c.result;  // computed once: the kept answer stands
    EXPECT_EQ(detectToolBuiltFont(face), 1 - c.result);
  }
}

TEST_F(ContextRules, ToolBuiltFontsReadTwoBacktrackCoveragesInTextOrder) {
  // Run 1 2 10: the coverages list 1 then 2. In the ordinary order coverage 0 tests the glyph before the
  // current one (2), so only the tool-built reading (coverage 0 = the farthest glyph) matches.
  Tables t = versionFont("OTF 1.006;PS 001.002;Core 1.0.35;plovtex.lib1.4");
  const ByteVector gsub = fonttest::simpleLayout(
      {{"calt", {0}}}, {{6, 0, {fonttest::chain3({{1}, {2}}, {{10}}, {}, {{0, 1}})}}, single(10, 11)});
  t["GSUB"] = gsub;
  ASSERT_TRUE(open(t));
  GlyphBuffer* toolBuilt = run({1, 2, 10});
  apply("GSUB", {"calt"}, toolBuilt);
  EXPECT_EQ(glyphsOf(toolBuilt), (std::vector<uint32_t>{1, 2, 11}));
  // The walk back stops at the context start.
  GlyphBuffer* cut = run({1, 2, 10});
  const uint32_t calt = tagOf("calt");
  FontFace::applyLayout(face, tagOf("GSUB"), tagOf("latn"), tagOf("dflt"), &calt, 1, cut, 1, 3, 1, 3,
                        nullptr);
  EXPECT_EQ(glyphsOf(cut), (std::vector<uint32_t>{1, 2, 10}));

  t = versionFont("Version 1.000");
  t["GSUB"] = gsub;
  ASSERT_TRUE(open(t));
  GlyphBuffer* ordinary = run({1, 2, 10});
  apply("GSUB", {"calt"}, ordinary);
  EXPECT_EQ(glyphsOf(ordinary), (std::vector<uint32_t>{1, 2, 10}));
  GlyphBuffer* reversed = run({2, 1, 10});
  apply("GSUB", {"calt"}, reversed);
  EXPECT_EQ(glyphsOf(reversed), (std::vector<uint32_t>{2, 1, 11}));
}

TEST_F(LayoutSelection, BadBoundsAreRefused) {
  ASSERT_TRUE(openLayout({{"GSUB", fonttest::simpleLayout({{"liga", {0}}}, {single(10, 11)})}}));
  GlyphBuffer* b = run({10, 10});
  const uint32_t liga = tagOf("liga");
  EXPECT_EQ(FontFace::applyLayout(face, tagOf("GSUB"), tagOf("latn"), tagOf("dflt"), &liga, 1, b, 0, 3, 0, 3,
                                  nullptr),
            3);
  EXPECT_EQ(GlyphBuffer::status(b), 0x8461403u);
  EXPECT_EQ(glyphsOf(b), (std::vector<uint32_t>{10, 10}));
}

}  // namespace
}  // namespace gsub_tests
}  // namespace fontengine
