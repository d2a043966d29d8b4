// Shaping against HarfBuzz on DejaVu Sans: Latin text (Debian's common licences), Arabic and Hebrew sentences
// go through the engine's analysis, glyph mapping and the generic, joining and mark-flagging shapers, and
// through hb_shape with the same script, language and features (HarfBuzz's other default features off). Glyph
// ids, advances and placements (font units) must agree; the cases that differ by design are listed with
// reasons in harfbuzz_allowances.txt. Droid Sans Fallback's vertical forms and vertical advances are compared
// too, Thai in Garuda, and the whole placement road on every test font: the Indic scripts in the Lohit fonts
// and Khmer in Khmer OS through the Indic shaper.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/text/engine/face_fixture.h"
#include "tests/text/engine/layout_fixture.h"
#include "tests/text/engine/layout_fixture_tables.h"
#include "tests/text/engine/shaping_roads.h"

namespace fontengine {
namespace harfbuzz_tests {
namespace {

using fonttest::ShapedGlyph;

std::string describe(const std::vector<ShapedGlyph>& v) {
  std::ostringstream out;
  for (const ShapedGlyph& s : v)
    out << s.glyph << "/" << s.advance << "/" << s.xOffset << "/" << s.yOffset << " ";
  return out.str();
}

std::u16string fromUtf8(const std::string& s) {
  std::vector<int32_t> codePoints;
  for (size_t i = 0; i < s.size();) {
    uint32_t c = static_cast<uint8_t>(s[i]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
    for (int k = 1; k <= extra && i + k < s.size(); ++k) c = c << 6 | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    i += 1 + extra;
    codePoints.push_back(static_cast<int32_t>(c));
  }
  return fonttest::utf16Of(codePoints);
}

struct HarfBuzzPeer : fonttest::FaceTest {
  hb_blob_t* blob = nullptr;
  hb_face_t* hbFace = nullptr;
  hb_font_t* hbFont = nullptr;

  bool openBoth(const char* path) { return openBothBytes(fonttest::readFontFile(path)); }
  bool openBothBytes(const std::vector<uint8_t>& font) {
    if (font.empty() || !openBytes(font)) return false;
    blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                          HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hbFace = hb_face_create(blob, 0);
    hbFont = hb_font_create(hbFace);
    return true;
  }
  // The HarfBuzz side of the font, before the next font is opened or at the end.
  void closeHarfBuzz() {
    hb_font_destroy(hbFont);
    hb_face_destroy(hbFace);
    hb_blob_destroy(blob);
    hbFont = nullptr;
    hbFace = nullptr;
    blob = nullptr;
  }
  void TearDown() override {
    closeHarfBuzz();
    FaceTest::TearDown();
  }
  std::vector<ShapedGlyph> engine(const std::u16string& text, int32_t level, uint32_t rotation = 0) {
    EngineError runStatus = 0;
    std::vector<ShapedGlyph> out = fonttest::shapeWithEngine(a, face, text, level, rotation, &runStatus);
    EXPECT_EQ(runStatus, 0u);
    return out;
  }
};

// The features the engine asks for in a run of default settings: HarfBuzz's others are switched off. The
// Indic shaper adds the mark-positioning features and word-initial forms.
std::vector<hb_feature_t> engineFeatures(bool joining, bool indic = false) {
  std::vector<hb_feature_t> features;
  auto set = [&](const char* tag, bool on) {
    features.push_back(
        {hb_tag_from_string(tag, 4), on ? 1u : 0u, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
  };
  for (const char* on : {"ccmp", "locl", "rlig", "liga", "clig", "mark", "mkmk", "kern"}) set(on, true);
  if (!indic) {
    for (const char* off : {"abvm", "blwm", "dist"}) set(off, false);
  }
  for (const char* off : {"rclt", "rvrn", "frac", "numr", "dnom", "ltra", "ltrm", "rtla", "rtlm", "fin2",
                          "fin3", "med2", "stch"}) {
    set(off, false);
  }
  // HarfBuzz's Arabic shaper applies its form features glyph by glyph as the joining decides: left to it.
  // Elsewhere they are off, as the generic shaper does not ask for them; the Indic shaper asks for
  // word-initial forms.
  if (!joining) {
    for (const char* form : {"init", "medi", "fina", "isol", "calt", "cswh", "mset", "curs"}) {
      if (!indic || std::string(form) != "init") set(form, false);
    }
  }
  return features;
}

std::set<std::string> allowances() {
  std::set<std::string> keys;
  std::ifstream in(TARRO_SOURCE_DIR "/tests/text/engine/harfbuzz_allowances.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') keys.insert(line.substr(0, line.find(" — ")));
  }
  return keys;
}

TEST_F(HarfBuzzPeer, DejaVuSansAgrees) {
  if (!openBoth("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
    GTEST_SKIP() << "DejaVu Sans is not installed";
  struct Sample {
    std::string key;
    std::u16string text;
    hb_script_t script;
    bool rtl, joining;
    int32_t level;
  };
  std::vector<Sample> samples;
  std::ifstream licence("/usr/share/common-licenses/Apache-2.0");
  std::string line;
  for (int number = 1; std::getline(licence, line) && number <= 60; ++number) {
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    samples.push_back({"Apache-2.0:" + std::to_string(number), fromUtf8(line.substr(start)), HB_SCRIPT_LATIN,
                       false, false, 0});
  }
  samples.push_back(
      {"latin:ligatures", u"office affair fluffy AVATAR Wave", HB_SCRIPT_LATIN, false, false, 0});
  samples.push_back({"latin:marks", u"e\u0301a\u0308o\u0302\u0323", HB_SCRIPT_LATIN, false, false, 0});
  samples.push_back({"latin:marks without precomposed forms", u"q\u0301x\u0323q\u0308\u0301", HB_SCRIPT_LATIN,
                     false, false, 0});
  for (const auto& [key, text] : std::vector<std::pair<std::string, std::u16string>>{
           {"arabic:1", u"\u0628\u0633\u0645 \u0627\u0644\u0644\u0647 \u0627\u0644\u0631\u062D\u0645\u0646"},
           {"arabic:2", u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"},
           {"arabic:3", u"\u0643\u062A\u0628 \u0627\u0644\u0637\u0627\u0644\u0628 \u062F\u0631\u0633\u0647"},
       }) {
    samples.push_back({key, text, HB_SCRIPT_ARABIC, true, true, 1});
  }
  for (const auto& [key, text] : std::vector<std::pair<std::string, std::u16string>>{
           {"hebrew:1", u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"},
           {"hebrew:2",
            u"\u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05C1\u05B4\u05D9\u05EA "
            u"\u05D1\u05BC\u05B8\u05E8\u05B8\u05D0"},
       }) {
    samples.push_back({key, text, HB_SCRIPT_HEBREW, true, false, 1});
  }
  const std::set<std::string> allowed = allowances();
  int compared = 0;
  for (const Sample& s : samples) {
    const std::vector<ShapedGlyph> ours = engine(s.text, s.level);
    const std::vector<ShapedGlyph> theirs = fonttest::shapeWithHarfBuzz(
        hbFont, s.text, s.script, s.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR, engineFeatures(s.joining));
    ++compared;
    if (allowed.count(s.key)) continue;
    EXPECT_EQ(describe(ours), describe(theirs)) << s.key;
  }
  EXPECT_GT(compared, 40);
}

// Thai through the Thai-Lao shaper: SARA AM split with its NIKHAHIT moved before the tone marks, marks over
// tall consonants, and a font with GSUB, so no positioned-mark glyphs.
TEST_F(HarfBuzzPeer, GarudaThaiAgrees) {
  if (!openBoth("/usr/share/fonts/truetype/tlwg/Garuda.ttf")) GTEST_SKIP() << "Garuda is not installed";
  const std::set<std::string> allowed = allowances();
  for (const auto& [key, text] : std::vector<std::pair<std::string, std::u16string>>{
           {"thai:1", u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A"},
           {"thai:2", u"\u0E01\u0E48\u0E33 \u0E19\u0E49\u0E33 \u0E04\u0E33"},
           {"thai:3", u"\u0E1B\u0E35\u0E48 \u0E1D\u0E31\u0E48\u0E07 \u0E1F\u0E49\u0E32"},
           {"thai:4", u"\u0E0D\u0E38 \u0E0E\u0E39 \u0E10\u0E38 \u0E24\u0E29\u0E35"},
           {"thai:5",
            u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22\u0E40\u0E1B\u0E47\u0E19\u0E20\u0E32\u0E29\u0E32"
            u"\u0E17\u0E35\u0E48\u0E2A\u0E27\u0E22\u0E07\u0E32\u0E21"},
       }) {
    const std::vector<ShapedGlyph> ours = engine(text, 0);
    const std::vector<ShapedGlyph> theirs =
        fonttest::shapeWithHarfBuzz(hbFont, text, HB_SCRIPT_THAI, HB_DIRECTION_LTR, engineFeatures(false));
    if (allowed.count(key)) continue;
    EXPECT_EQ(describe(ours), describe(theirs)) << key;
  }
}

// The whole placement road (cluster mapping, runs by script and level, shaping, layout units) for each test
// font and its scripts, against hb_shape with the same script and features.
TEST_F(HarfBuzzPeer, WholePipelineAgrees) {
  struct Sample {
    std::string key;
    std::u16string text;
    hb_script_t script;
    bool rtl;
  };
  struct FontSamples {
    const char* path;
    std::vector<Sample> samples;
  } fonts[] = {
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
       {{"pipeline:latin", u"Office affairs, fluffy AVATAR waves.", HB_SCRIPT_LATIN, false},
        {"pipeline:arabic",
         u"\u0628\u0633\u0645 \u0627\u0644\u0644\u0647 \u0627\u0644\u0631\u062D\u0645\u0646",
         HB_SCRIPT_ARABIC, true}}},
      {"/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf",
       {{"pipeline:devanagari:simple", u"\u0915\u092E\u0932 \u0928\u092F\u0928", HB_SCRIPT_DEVANAGARI, false},
        {"pipeline:devanagari:conjuncts",
         u"\u0915\u094D\u0937\u093F \u0930\u094D\u0915 \u0939\u093F\u0928\u094D\u0926\u0940",
         HB_SCRIPT_DEVANAGARI, false},
        {"pipeline:devanagari:syllables",
         u"\u092A\u094D\u0930\u0947\u092E\u0020\u0915\u093E\u0930\u094D\u092F\u0020\u0926\u094D\u0935\u093F"
         u"\u0924\u0940\u092F\u0020\u0936\u094D\u0930\u0940\u0020\u0915\u094D\u0924\u0020\u0930\u094D\u0915"
         u"\u093F\u0020\u0930\u094D\u0915\u0940\u0902\u0020\u0915\u093C\u093F\u0020\u0938\u094D\u0924\u094D"
         u"\u0930\u0940\u0020\u0928\u092E\u0938\u094D\u0924\u0947\u0020\u092D\u093E\u0930\u0924"
         u"\u0020\u0930\u094D\u0915\u094D\u0937\u093F\u0020\u0930\u094D\u0924\u094D\u0938\u094D\u0928\u094D"
         u"\u092F\u0020\u0939\u094D\u092E\u0020\u0926\u094D\u0926\u094D\u092F\u0020\u0919\u094D\u0915\u094D"
         u"\u0937\u0020\u0930\u094D\u092F\u093F\u0020\u0915\u094D\u0930\u093F\u0020\u0915\u094D\u0930\u0941"
         u"\u0020\u0924\u094D\u0930\u0947\u0020\u0936\u094D\u0930\u0947\u0902\u0020\u0915\u094D\u0937\u094D"
         u"\u092E\u0020\u0915\u0902\u0903\u0020\u0905\u0901\u0020\u0930\u0942\u0020\u0915\u0943\u0902",
         HB_SCRIPT_DEVANAGARI, false},
        {"pipeline:devanagari:joiners",
         u"\u0915\u094D\u200D\u0937 \u0915\u094D\u200C\u0937 \u0930\u094D\u200D\u0915", HB_SCRIPT_DEVANAGARI,
         false}}},
      {"/usr/share/fonts/truetype/lohit-bengali/Lohit-Bengali.ttf",
       {{"pipeline:bengali",
         u"\u0995\u09CB\u0020\u0995\u09CC\u0020\u09B0\u09CD\u0995\u0020\u09B0\u09CD\u0995\u09BE\u0020\u0995"
         u"\u09CD\u09B0\u0020\u0995\u09CD\u09B7\u0020\u0995\u09BF\u0020\u0995\u09CD\u09AF\u09BE\u0020\u09B6"
         u"\u09CD\u09B0\u09C0\u0020\u0986\u09AE\u09BE\u09B0\u0020\u09B8\u09CB\u09A8\u09BE\u09B0\u0020\u09AC"
         u"\u09BE\u0982\u09B2\u09BE",
         HB_SCRIPT_BENGALI, false}}},
      {"/usr/share/fonts/truetype/lohit-malayalam/Lohit-Malayalam.ttf",
       {{"pipeline:malayalam",
         u"\u0D15\u0D4D\u0D30\u0020\u0D15\u0D4D\u0D30\u0D3E\u0020\u0D15\u0D4A\u0020\u0D15\u0D46\u0020\u0D2E"
         u"\u0D32\u0D2F\u0D3E\u0D33\u0D02\u0020\u0D15\u0D4D\u0D15\u0020\u0D30\u0D4D\u0D15\u0020\u0D15\u0D4D"
         u"\u0D2F\u0020\u0D15\u0D4D\u0D35",
         HB_SCRIPT_MALAYALAM, false}}},
      {"/usr/share/fonts/truetype/lohit-telugu/Lohit-Telugu.ttf",
       {{"pipeline:telugu",
         u"\u0C15\u0C41\u0020\u0C15\u0C4D\u0C15\u0C41\u0020\u0C15\u0C4D\u0C30\u0020\u0C24\u0C46\u0C32\u0C41"
         u"\u0C17\u0C41\u0020\u0C15\u0C48\u0020\u0C30\u0C4D\u0C15",
         HB_SCRIPT_TELUGU, false},
        {"pipeline:telugu:older-tag", u"\u0C15\u0C4D\u0C37\u0C3F", HB_SCRIPT_TELUGU, false}}},
      {"/usr/share/fonts/truetype/lohit-kannada/Lohit-Kannada.ttf",
       {{"pipeline:kannada",
         u"\u0C95\u0CCA\u0020\u0C95\u0CCB\u0020\u0CB0\u0CCD\u0C95\u0020\u0CB0\u0CCD\u0C95\u0CBE\u0020\u0C95"
         u"\u0CCD\u0C95\u0020\u0C95\u0CCD\u0CB0\u0CBF\u0020\u0C95\u0CC6\u0020\u0C95\u0CC8\u0020\u0C95\u0CBF"
         u"\u0020\u0C95\u0CA8\u0CCD\u0CA8\u0CA1",
         HB_SCRIPT_KANNADA, false}}},
      {"/usr/share/fonts/truetype/lohit-tamil/Lohit-Tamil.ttf",
       {{"pipeline:tamil",
         u"\u0B95\u0BCA\u0020\u0B95\u0BCB\u0020\u0B95\u0BCC\u0020\u0B95\u0BCD\u0BB7\u0020\u0BA4\u0BAE\u0BBF"
         u"\u0BB4\u0BCD\u0020\u0B95\u0BC6\u0020\u0B95\u0BBF",
         HB_SCRIPT_TAMIL, false}}},
      {"/usr/share/fonts/truetype/lohit-punjabi/Lohit-Gurmukhi.ttf",
       {{"pipeline:gurmukhi",
         u"\u0A15\u0A4D\u0A30\u0020\u0A15\u0A3F\u0020\u0A2A\u0A70\u0A1C\u0A3E\u0A2C\u0A40\u0020\u0A15\u0A4D"
         u"\u0A35\u0020\u0A15\u0A4D\u0A2F\u0020\u0A38\u0A3C",
         HB_SCRIPT_GURMUKHI, false}}},
      {"/usr/share/fonts/truetype/lohit-oriya/Lohit-Odia.ttf",
       {{"pipeline:oriya",
         u"\u0B15\u0B4B\u0020\u0B15\u0B4C\u0020\u0B30\u0B4D\u0B15\u0020\u0B15\u0B4D\u0B30\u0020\u0B15\u0B4D"
         u"\u0B37\u0020\u0B15\u0B3F\u0020\u0B15\u0B47\u0020\u0B13\u0B21\u0B3C\u0B3F\u0B06",
         HB_SCRIPT_ORIYA, false}}},
      {"/usr/share/fonts/truetype/lohit-gujarati/Lohit-Gujarati.ttf",
       {{"pipeline:gujarati",
         u"\u0AB0\u0ACD\u0A95\u0020\u0A95\u0ACD\u0AB0\u0020\u0A95\u0ABF\u0020\u0A97\u0AC1\u0A9C\u0AB0\u0ABE"
         u"\u0AA4\u0AC0\u0020\u0A95\u0ACD\u0AB7",
         HB_SCRIPT_GUJARATI, false}}},
      {"/usr/share/fonts/truetype/khmeros/KhmerOS.ttf",
       {{"pipeline:khmer",
         u"\u1780\u17BE\u0020\u1780\u17C1\u0020\u1780\u17D2\u1780\u0020\u1780\u17D2\u179A\u0020\u1780\u17C9"
         u"\u17B7\u0020\u1780\u17CA\u17BB\u0020\u1797\u17B6\u179F\u17B6\u1781\u17D2\u1798\u17C2\u179A\u0020"
         u"\u1780\u17D2\u179A\u17BE\u0020\u1784\u17C9\u17D2\u179A"
         u"\u0020\u179F\u17D2\u178F\u17D2\u179A\u17B8\u0020\u1780\u17D2\u179A\u17C4\u0020\u1781\u17D2\u1798"
         u"\u17C2\u179A\u0020\u1798\u17BB\u1781\u0020\u1793\u17B7\u1784\u0020\u179A\u17C9\u17BC\u0020\u17A2"
         u"\u17D2\u1793\u1780",
         HB_SCRIPT_KHMER, false}}},
      {"/usr/share/fonts/truetype/tlwg/Garuda.ttf",
       {{"pipeline:thai", u"\u0E01\u0E48\u0E33 \u0E1B\u0E35\u0E48 \u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22",
         HB_SCRIPT_THAI, false}}},
      {"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
       {{"pipeline:chinese", u"\u6F22\u5B57\u306E\u6587\u5316\u3002", HB_SCRIPT_HAN, false},
        {"pipeline:japanese", u"\u3072\u3089\u304C\u306A\u3068\u30AB\u30BF\u30AB\u30CA", HB_SCRIPT_HIRAGANA,
         false}}},
  };
  const std::set<hb_script_t> indicScripts = {
      HB_SCRIPT_DEVANAGARI, HB_SCRIPT_BENGALI,  HB_SCRIPT_MALAYALAM, HB_SCRIPT_TELUGU,   HB_SCRIPT_KANNADA,
      HB_SCRIPT_TAMIL,      HB_SCRIPT_GURMUKHI, HB_SCRIPT_ORIYA,     HB_SCRIPT_GUJARATI, HB_SCRIPT_KHMER};
  const std::set<std::string> allowed = allowances();
  int compared = 0;
  for (const FontSamples& f : fonts) {
    if (!openBoth(f.path)) continue;
    for (const Sample& s : f.samples) {
      EngineError runStatus = 0;
      const std::vector<ShapedGlyph> ours =
          fonttest::placeWithEngine(a, face, s.text, s.rtl ? 1 : 0, nullptr, &runStatus);
      EXPECT_EQ(runStatus, 0u) << s.key;
      const std::vector<ShapedGlyph> theirs =
          fonttest::shapeWithHarfBuzz(hbFont, s.text, s.script, s.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR,
                                      engineFeatures(s.rtl, indicScripts.count(s.script) != 0));
      ++compared;
      if (allowed.count(s.key)) continue;
      EXPECT_EQ(describe(ours), describe(theirs)) << s.key;
    }
    closeHarfBuzz();
  }
  if (compared == 0) GTEST_SKIP() << "none of the test fonts is installed";
}

// Cursive chains through the placement road, in a font the test writes: each link lifts the next glyph by the
// exit height less the entry height. Whichever end the lookup's RightToLeft flag puts on the baseline, and at
// either bidi parity, the y placements are HarfBuzz's y offsets and no y advance is left. (HarfBuzz lays an
// Arabic run asked for left to right out in its own direction: its glyphs come in the reverse order.)
TEST_F(HarfBuzzPeer, CursiveChainsBecomeAbsolutePlacements) {
  const std::u16string text = u"\u0628\u0628\u0628\u0628";
  for (uint32_t level : {1u, 2u}) {
    for (uint32_t flag : {0u, 1u}) {
      const bool odd = level & 1;
      fonttest::Tables t = fonttest::minimalFont(1000);
      t["hhea"] = fonttest::horizontalHeader(800, -200, 0, 1);
      t["hmtx"] = fonttest::metricsTable({{500, 0}});
      t["cmap"] = fonttest::cmapTable(
          {{3, 1, fonttest::cmapFormat4({{0x628, 0x628, 30 - 0x628}, {0xFFFF, 0xFFFF, 1}})}});
      // Entry at height 30, exit at height 100, on the sides the writing direction joins.
      const fonttest::EntryExit anchors{fonttest::anchor(odd ? 500 : 0, 30),
                                        fonttest::anchor(odd ? 0 : 500, 100)};
      t["GPOS"] = fonttest::simpleLayout({{"curs", {0}}},
                                         {{3, flag, {fonttest::cursiveAttachment({30}, {anchors})}}}, "arab");
      ASSERT_TRUE(openBothBytes(fonttest::sfnt(t)));
      EngineError runStatus = 0;
      GlyphBuffer* b = fonttest::analysedParagraph(a, text, 0, &runStatus);
      int32_t end = GlyphBuffer::count(b);
      for (int32_t i = 0; i < end; ++i) {
        GlyphBuffer::setFont(b, i, face);
        GlyphBuffer::setPointSize(b, i, 1000);
        GlyphBuffer::setLocale(b, i, localeForTag("", 0));
        GlyphBuffer::setBidiLevel(b, i, level);
      }
      end = shapeAndPlaceRuns(b, 0, end, nullptr, 0);
      const std::vector<ShapedGlyph> ours = fonttest::takeShapedGlyphs(b, end, &runStatus);
      EXPECT_EQ(runStatus, 0u);
      std::vector<ShapedGlyph> theirs = fonttest::shapeWithHarfBuzz(
          hbFont, text, HB_SCRIPT_ARABIC, odd ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
      if (!odd) std::reverse(theirs.begin(), theirs.end());
      ASSERT_EQ(ours.size(), theirs.size());
      std::vector<int32_t> ourHeights, theirHeights, yAdvances;
      for (size_t i = 0; i < ours.size(); ++i) {
        ourHeights.push_back(ours[i].yOffset);
        theirHeights.push_back(theirs[i].yOffset);
        yAdvances.push_back(ours[i].yAdvance);
      }
      EXPECT_EQ(ourHeights, theirHeights) << level << " " << flag;
      EXPECT_EQ(ourHeights,
                flag ? (std::vector<int32_t>{-210, -140, -70, 0}) : (std::vector<int32_t>{0, 70, 140, 210}))
          << level << " " << flag;
      EXPECT_EQ(yAdvances, (std::vector<int32_t>{0, 0, 0, 0})) << level << " " << flag;
      closeHarfBuzz();
    }
  }
}

TEST_F(HarfBuzzPeer, DroidFallbackVerticalForms) {
  if (!openBoth("/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf")) {
    GTEST_SKIP() << "Droid Sans Fallback is not installed";
  }
  const std::u16string text = u"\u3001\u3002\u300C\u6F22\u5B57\u300D\uFF08\uFF09";
  std::vector<uint32_t> firstGlyphs;
  for (uint32_t rotation : {0u, 1u}) {
    const std::vector<ShapedGlyph> ours = engine(text, 0, rotation);
    const std::vector<ShapedGlyph> theirs = fonttest::shapeWithHarfBuzz(
        hbFont, text, HB_SCRIPT_HAN, rotation ? HB_DIRECTION_TTB : HB_DIRECTION_LTR);
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
      EXPECT_EQ(ours[i].glyph, theirs[i].glyph) << rotation << " " << i;
      // Vertical runs advance by the font's vertical metrics.
      EXPECT_EQ(ours[i].advance, rotation ? -theirs[i].yAdvance : theirs[i].advance) << rotation << " " << i;
    }
    firstGlyphs.push_back(ours[0].glyph);
  }
  EXPECT_NE(firstGlyphs[0], firstGlyphs[1]);  // 'vert' took the vertical comma
}

}  // namespace
}  // namespace harfbuzz_tests
}  // namespace fontengine
