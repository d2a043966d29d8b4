// Device fonts of classic text: generic names and name lists, the four-entry cache, the point size, and the
// device's measuring with the engine's faces (whole-unit spaces, per-character fallback fonts, one run per
// font, Chinese, Japanese and Korean from the fallback faces). The installed fonts are the platform
// stand-in's pinned DejaVu faces and Droid Sans Fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/gfx/cg_font.h"
#include "tests/text/classic/text_fixture.h"
#include "text/classic/device/cg_text_device.h"
#include "text/classic/model/text_conversion.h"
#include "text/engine/fontengine/face/font_face.h"

namespace textclassic::testing {
namespace {

using coreplayer::MATRIX;

TEST(GenericFontNames, WholeNamesMapIgnoringCase) {
  struct Case {
    std::string name, mapped;
  } cases[] = {
      {"_sans", "Helvetica"},
      {"_SANS", "Helvetica"},
      {"_Serif", "Times New Roman"},
      {"_typewriter", "Courier New"},
      {"_sans,X", "_sans,X"},
      {"Verdana", "Verdana"},
      {"\x5F\x83\x53\x83\x56\x83\x62\x83\x4E", "Hiragino Kaku Gothic ProN"},  // _ゴシック in Shift-JIS
      {"\x5F\x93\x99\x95\x9D", "Hiragino Kaku Gothic ProN"},                  // _等幅
      {"\x5F\x96\xBE\x92\xA9", "Heiti J"},                                    // _明朝
      {"_\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "Hiragino Kaku Gothic ProN"},
      {"\xE6\x98\x8E\xE6\x9C\x9D", "Heiti J"},
  };
  for (const Case& c : cases) EXPECT_EQ(mapGenericFontName(c.name), c.mapped) << c.name;
  EXPECT_EQ(mapGenericFontNameForEngine("_Sans"), "Arial");
  EXPECT_EQ(mapGenericFontNameForEngine("_serif"), "Times New Roman");
  EXPECT_EQ(fontStyleCode(ECharFormat::kBold), 2);
  EXPECT_EQ(fontStyleCode(ECharFormat::kItalic), 1);
  EXPECT_EQ(fontStyleCode(ECharFormat::kBold | ECharFormat::kItalic), 3);
}

TEST(PreferredLanguage, ChineseScriptsBecomeRegions) {
  EXPECT_EQ(preferredLanguageOf("zh-Hans"), "zh-CN");
  EXPECT_EQ(preferredLanguageOf("ZH-HANT"), "zh-TW");
  EXPECT_EQ(preferredLanguageOf("ja-JP"), "ja-JP");
  EXPECT_EQ(&preferredLanguage(), &preferredLanguage());
}

TEST(DeviceFontCacheList, CaseBlindHitsMoveToTheFrontAndTheFifthInsertDropsTheLast) {
  CTFontCache cache;
  auto font = host::cg::Font::systemFont();
  if (!font) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  for (const char* name : {"a", "b", "c", "d"}) cache.insert(name, 0, 12, font);
  EXPECT_EQ(cache.find("A", 0, 12), font);
  EXPECT_EQ(cache.items().front().name, "a");
  EXPECT_EQ(cache.find("a", 1, 12), nullptr);  // another style
  EXPECT_EQ(cache.find("a", 0, 13), nullptr);  // another size
  cache.insert("e", 0, 12, font);              // "b" was the least recently used
  EXPECT_EQ(cache.items().size(), 4u);
  EXPECT_EQ(cache.find("b", 0, 12), nullptr);
  EXPECT_NE(cache.find("c", 0, 12), nullptr);
}

// A sink recording each run of one face.
struct RecordedRun {
  fontengine::FontFace* face;
  int32_t x;
  std::vector<uint16_t> glyphs;
  std::vector<double> advances;
};
struct RecordingSink : DeviceGlyphSink {
  std::vector<RecordedRun> runs;
  void showGlyphs(fontengine::FontFace* face, double, int32_t x, const std::vector<uint16_t>& glyphs,
                  const std::vector<double>& advances) override {
    runs.push_back({face, x, glyphs, advances});
  }
};

class DeviceFontTest : public TextTest {
 protected:
  void SetUp() override {
    if (!host::cg::Font::systemFont()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  }
  // A device-font field of the platform's device in `face` at `twips`.
  RichEdit* deviceField(const std::string& face, int32_t twips = 280, int32_t version = 10) {
    RichEdit* r = RichEdit::create(env_.gc(), &host, nullptr, version, RichEdit::kMultiline,
                                   std::make_unique<CGTextDevice>(&cache));
    keep(r);
    r->charFormat.setSize(-twips);
    r->charFormat.setFace(face, face);
    r->setBounds({0, 4000, 0, 2000});
    r->updateTextMatrix(MATRIX::scale(3277, 3277));
    return r;
  }
  CGTextDevice* select(RichEdit* r) {
    auto* device = static_cast<CGTextDevice*>(r->device.get());
    device->begin();
    device->selectFormat(&r->charFormat, r->getSwfVersion());
    return device;
  }
  CTFontCache cache;
};

TEST_F(DeviceFontTest, NameListsResolveToTheFirstPieceOrTheSystemFont) {
  struct Case {
    std::string face;
    std::string postScript;
  } cases[] = {
      {"_sans", "DejaVuSans"},  // Helvetica
      {"_SANS", "DejaVuSans"},
      {"_sans,Courier New", "DejaVuSans"},         // not mapped; "_sans" is not installed: system font
      {"Nowhere Sans,Courier New", "DejaVuSans"},  // the first piece falls back to the system font
      {"Courier New,Times New Roman", "DejaVuSansMono"},
      {",,Times New Roman", "DejaVuSerif"},  // empty pieces are skipped
  };
  for (const Case& c : cases) {
    RichEdit* r = deviceField(c.face);
    CGTextDevice* device = select(r);
    ASSERT_NE(device->deviceFont(), nullptr) << c.face;
    EXPECT_EQ(device->deviceFont()->postScriptName(), c.postScript) << c.face;
    EXPECT_NE(device->engineFont(), nullptr) << c.face;
    device->end();
  }
}

TEST_F(DeviceFontTest, NamesAreCutTo127Bytes) {
  RichEdit* r = deviceField(std::string(300, 'A'));
  select(r)->end();
  ASSERT_FALSE(cache.items().empty());
  EXPECT_EQ(cache.items().front().name.size(), 127u);
}

TEST_F(DeviceFontTest, PointSizeFollowsTheMatrixForm) {
  RichEdit* r = deviceField("_sans", 280, 10);
  EXPECT_EQ(efontPointSize(r->charFormat, *r), 14);  // fixed form: (3277 x 280) / 65536
  host.precise = true;
  host.playerVersion = 10;
  r->updateTextMatrix(MATRIX::scale(3300, 3300));
  EXPECT_EQ(efontPointSize(r->charFormat, *r), 14);  // precise: 14.1 rounded
  r->charFormat.setSize(-2);
  EXPECT_EQ(efontPointSize(r->charFormat, *r), 1);  // rounds to 0 above version 7
  host.playerVersion = 7;
  host.precise = false;
  EXPECT_EQ(efontPointSize(r->charFormat, *r), 0);
}

TEST_F(DeviceFontTest, MetricsAndWidthsComeFromTheEngineFace) {
  RichEdit* r = deviceField("_sans");
  CGTextDevice* device = select(r);
  int32_t ascent = 0, descent = 0, size = 0;
  device->deviceFontMetrics(&ascent, &descent, &size);
  EXPECT_EQ(size, 14);
  EXPECT_EQ(ascent, 12);  // DejaVu Sans: 1901 / 2048 of 14 points
  EXPECT_EQ(descent, 3);
  fontengine::FontFace* face = device->engineFont();
  fontengine::EngineError status = 0;
  const uint32_t units = fontengine::FontFace::unitsPerEm(&status, face);
  const std::u16string text = u"Hello";
  double expected = 0;
  for (char16_t c : text) {
    expected +=
        14.0 / units *
        fontengine::FontFace::advanceWidth(&status, face, fontengine::FontFace::glyphIndex(&status, face, c));
  }
  int32_t height = 0;
  EXPECT_EQ(device->measureDeviceText(reinterpret_cast<const uint16_t*>(text.data()), 5, 10, &height),
            static_cast<int32_t>(expected));
  EXPECT_EQ(height, 16);  // ascender + |descender| truncated once
  device->end();
}

TEST_F(DeviceFontTest, SpacesAndTabsEndOnAWholeUnit) {
  RichEdit* r = deviceField("_sans");
  CGTextDevice* device = select(r);
  for (const std::u16string& text :
       {std::u16string(u"ab c"), std::u16string(u"ab\tc"), std::u16string(u"a\u3000")}) {
    RecordingSink sink;
    device->measureOrDrawDeviceRun(reinterpret_cast<const uint16_t*>(text.data()),
                                   static_cast<int32_t>(text.size()), 10, &sink);
    // The ideographic space comes from the fallback face, in a run of its own, which starts at its whole x.
    size_t i = 0;
    for (const RecordedRun& run : sink.runs) {
      double pen = run.x;
      for (double advance : run.advances) {
        ASSERT_LT(i, text.size());
        pen += advance;
        if (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\u3000')
          EXPECT_DOUBLE_EQ(pen, std::round(pen));
        i++;
      }
    }
    EXPECT_EQ(i, text.size());
  }
  device->end();
}

// A character the monospaced face lacks and the serif face (standing for Times New Roman, the Latin
// fallback) has: drawn from the fallback face as a second run.
TEST_F(DeviceFontTest, AMissingCharacterComesFromTheFirstFallbackFaceThatHasIt) {
  RichEdit* r = deviceField("Courier New");
  CGTextDevice* device = select(r);
  fontengine::FontFace* mono = device->engineFont();
  ASSERT_NE(mono, nullptr);
  RichEdit* serifField = deviceField("Times New Roman");
  CGTextDevice* serifDevice = select(serifField);
  fontengine::FontFace* serif = serifDevice->engineFont();
  serifDevice->end();
  fontengine::EngineError status = 0;
  char16_t missing = 0;
  for (char16_t c = 0x100; c < 0x250 && !missing; ++c) {
    if (fontengine::FontFace::glyphIndex(&status, mono, c) == 0 &&
        fontengine::FontFace::glyphIndex(&status, serif, c) != 0) {
      missing = c;
    }
  }
  if (!missing) GTEST_SKIP() << "no Latin character that only the serif face has";
  const std::u16string text = std::u16string(u"ab") + missing + u"c";
  RecordingSink sink;
  const int32_t width =
      device->measureOrDrawDeviceRun(reinterpret_cast<const uint16_t*>(text.data()), 4, 10, &sink);
  ASSERT_EQ(sink.runs.size(), 3u);
  EXPECT_EQ(sink.runs[0].face, mono);
  EXPECT_NE(sink.runs[1].face, mono);
  EXPECT_EQ(sink.runs[1].glyphs[0], fontengine::FontFace::glyphIndex(&status, sink.runs[1].face, missing));
  EXPECT_EQ(sink.runs[2].face, mono);
  double first = sink.runs[0].advances[0] + sink.runs[0].advances[1];
  EXPECT_EQ(sink.runs[1].x, static_cast<int32_t>(first));
  EXPECT_GT(width, sink.runs[2].x);
  RecordingSink again;
  EXPECT_EQ(device->measureOrDrawDeviceRun(reinterpret_cast<const uint16_t*>(text.data()), 4, 10, nullptr),
            width);
  device->end();
}

// The game's short texts in each of its languages (game/movie/texts.tsv: a key, then one column a language),
// drawn in a device font whose face lacks Chinese, Japanese and Korean: every character gets a real glyph,
// from the field's face or a fallback face (Droid Sans Fallback for the ideographs, kana and hangul).
TEST_F(DeviceFontTest, EveryLanguageOfTheGameDrawsRealGlyphs) {
  std::ifstream file(TARRO_TEST_DATA "/../../../game/movie/texts.tsv");
  ASSERT_TRUE(file) << "game/movie/texts.tsv";
  std::vector<std::string> languages;
  std::vector<std::vector<std::string>> columns;
  for (std::string line; std::getline(file, line);) {
    std::vector<std::string> cells;
    std::stringstream row(line.rfind("# key\t", 0) == 0 ? line.substr(2) : line);
    for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
    if (cells.size() < 2 || line[0] == '#') {
      if (!cells.empty() && cells[0] == "key") languages.assign(cells.begin() + 1, cells.end());
      continue;
    }
    columns.resize(std::max(columns.size(), cells.size() - 1));
    for (size_t i = 1; i < cells.size(); i++) columns[i - 1].push_back(cells[i]);
  }
  ASSERT_EQ(languages.size(), 11u);
  ASSERT_GE(columns.size(), languages.size());
  RichEdit* r = deviceField("Arial");
  CGTextDevice* device = select(r);
  for (size_t l = 0; l < languages.size(); l++) {
    SCOPED_TRACE(languages[l]);
    for (const std::string& utf8 : columns[l]) {
      const std::u16string text = decodeUtf8(utf8.c_str(), static_cast<int32_t>(utf8.size()));
      RecordingSink sink;
      device->measureOrDrawDeviceRun(reinterpret_cast<const uint16_t*>(text.data()),
                                     static_cast<int32_t>(text.size()), 10, &sink);
      size_t glyphs = 0;
      for (const RecordedRun& run : sink.runs)
        for (uint16_t g : run.glyphs) {
          EXPECT_NE(g, 0) << utf8;
          glyphs++;
        }
      EXPECT_EQ(glyphs, text.size()) << utf8;
    }
  }
  device->end();
}

TEST(DeviceFontFamilies, TheStandInsFamiliesWithoutHiddenOnes) {
  const std::vector<std::string> families = enumerateDeviceFontFamilies();
  if (families.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  for (const std::string& f : families) {
    EXPECT_NE(f[0], '.');
    EXPECT_LE(f.size(), 256u);
  }
  EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans"), families.end());
}

}  // namespace
}  // namespace textclassic::testing
