// Paragraph analysis: clusters (Indic conjuncts, regional indicators), scripts of neutral text, automatic
// kerning between scripts, case transforms that add slots or follow a Turkic locale, and symbol-font
// remapping.
#include <gtest/gtest.h>

#include "tests/text/engine/face_fixture.h"
#include "tests/text/engine/layout_fixture.h"
#include "text/engine/fontengine/face/char_data.h"
#include "text/engine/fontengine/face/locale_table.h"
#include "text/engine/layout/paragraph_analysis.h"

namespace fontengine {
namespace paragraph_tests {
namespace {

using fonttest::appendTo;

struct Analysis : fonttest::LayoutTest {
  GlyphBuffer* text(const std::u16string& s) {
    GlyphBuffer* b = make(s);
    return b;
  }
  static std::vector<int32_t> clusterStarts(const GlyphBuffer* b) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < GlyphBuffer::count(b); ++i) {
      if (SourceMark::isAtomStart(GlyphBuffer::sourceMark(b, i))) out.push_back(i);
    }
    return out;
  }
};

TEST_F(Analysis, Clusters) {
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<int32_t> starts;
  } cases[] = {
      {"KA VIRAMA SSA", u"\u0915\u094D\u0937", {0}},
      {"KA VIRAMA then a Latin letter", u"\u0915\u094Da", {0, 2}},
      {"two regional indicators", u"\U0001F1E6\U0001F1E8", {0}},
      {"four regional indicators", u"\U0001F1E6\U0001F1E8\U0001F1E9\U0001F1EA", {0}},
      {"a letter and its mark, CR LF", u"e\u0301\r\nx", {0, 2, 4}},
      {"Hangul L V T", u"\u1100\u1161\u11A8\u1100", {0, 3}},
  };
  for (const Case& c : cases) {
    GlyphBuffer* b = text(c.text);
    const int32_t n = GlyphBuffer::count(b);
    EXPECT_EQ(markClusters(b, 0, n), static_cast<int32_t>(c.starts.size()) + 1) << c.name;
    EXPECT_EQ(clusterStarts(b), c.starts) << c.name;
    EXPECT_TRUE(SourceMark::isAtomStart(GlyphBuffer::sourceMark(b, n))) << c.name;
  }
}

TEST_F(Analysis, ScriptsAndWords) {
  GlyphBuffer* digits = text(u"12, 3.");
  analyseParagraphs(digits, 0, GlyphBuffer::count(digits));
  for (int32_t i = 0; i < GlyphBuffer::count(digits); ++i)
    EXPECT_EQ(GlyphBuffer::scriptIndex(digits, i), 35u) << i;
  // Leading neutrals take the first script found later; a combining mark takes its base's.
  GlyphBuffer* b = text(u"(\u05D0\u05B8) a\u0301");
  analyseParagraphs(b, 0, GlyphBuffer::count(b));
  const uint32_t hebrew = static_cast<uint32_t>(scriptCode(0x5D0));
  EXPECT_EQ(GlyphBuffer::scriptIndex(b, 0), hebrew);
  EXPECT_EQ(GlyphBuffer::scriptIndex(b, 2), hebrew);
  EXPECT_EQ(GlyphBuffer::scriptIndex(b, 4), hebrew);
  EXPECT_EQ(GlyphBuffer::scriptIndex(b, 6), 35u);
  GlyphBuffer* words = text(u"ab cd");
  analyseParagraphs(words, 0, 5);
  std::vector<int32_t> starts;
  for (int32_t i = 0; i <= 5; ++i) {
    if (SourceMark::isWordStart(GlyphBuffer::sourceMark(words, i))) starts.push_back(i);
  }
  EXPECT_EQ(starts, (std::vector<int32_t>{0, 2, 3, 5}));
}

TEST_F(Analysis, AutoKerning) {
  GlyphBuffer* b = text(u"ab\u4E00c");
  analyseParagraphs(b, 0, 4);
  EXPECT_EQ((std::vector<uint32_t>{GlyphBuffer::kerning(b, 0), GlyphBuffer::kerning(b, 1),
                                   GlyphBuffer::kerning(b, 2), GlyphBuffer::kerning(b, 3)}),
            (std::vector<uint32_t>{0, 1, 0, 0}));
}

TEST_F(Analysis, CaseTransforms) {
  GlyphBuffer* b = text(u"\u00DFa");
  EXPECT_EQ(applyCaseTransform(b, 0, 2, 1), 3);
  EXPECT_EQ(fonttest::glyphText(b), u"SSA");
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(GlyphBuffer::typographicCase(b, i), 2u) << i;

  const LocaleRecord* turkish = findLocaleRecord("tr", 2, nullptr, 0);
  ASSERT_TRUE(LocaleRecord::usesTurkicCasing(turkish));
  GlyphBuffer* t = text(u"ii");
  GlyphBuffer::setLocale(t, 0, turkish);
  applyCaseTransform(t, 0, 2, 1);
  EXPECT_EQ(fonttest::glyphText(t), u"\u0130I");

  GlyphBuffer* small = text(u"aB");
  applyCaseTransform(small, 0, 2, 3);
  EXPECT_EQ(fonttest::glyphText(small), u"AB");
  EXPECT_EQ(GlyphBuffer::typographicCase(small, 0), 3u);
  EXPECT_EQ(GlyphBuffer::typographicCase(small, 1), 0u);
}

struct SymbolFont : fonttest::FaceTest {};

TEST_F(SymbolFont, LowCharactersMoveToThePrivateUsePage) {
  fonttest::Tables t = fonttest::minimalFont();
  t["cmap"] =
      fonttest::cmapTable({{3, 0, fonttest::cmapFormat4({{0xF041, 0xF042, 7}, {0xFFFF, 0xFFFF, 1}})}});
  ASSERT_TRUE(open(t));
  ASSERT_TRUE(FontFace::isSymbolCmap(face));
  GlyphBuffer* b = GlyphBuffer::create(a, &status, 0);
  appendTo(b, u"AZ\u0100", 0);
  for (int32_t i = 0; i < 3; ++i) GlyphBuffer::setFont(b, i, face);
  remapSymbolFontChars(b, 0, 3);
  EXPECT_EQ(
      (std::vector<int32_t>{GlyphBuffer::glyph(b, 0), GlyphBuffer::glyph(b, 1), GlyphBuffer::glyph(b, 2)}),
      (std::vector<int32_t>{0xF041, 'Z', 0x100}));
  GlyphBuffer::destroy(b);
}

}  // namespace
}  // namespace paragraph_tests
}  // namespace fontengine
