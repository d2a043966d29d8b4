// Device fonts as faces: the PostScript name table, the cache's name mapping and reuse, refusals of fonts
// that are not installed or have no outlines, and the source's table cache across a flush. The installed
// fonts are the platform stand-in's pinned DejaVu faces.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/host/gfx/cg_font.h"
#include "tests/text/engine/font_builder.h"
#include "text/engine/fontengine/platform/device_fonts.h"

namespace fontengine {
namespace {

TEST(PostScriptNames, FamilyAndStyleCells) {
  EXPECT_STREQ(psNameForFamily("Arial", 1, 1), "Arial-BoldItalicMT");
  EXPECT_STREQ(psNameForFamily("Arial", 0, 0), "ArialMT");
  EXPECT_STREQ(psNameForFamily("Verdana", 0, 1), "Verdana-Italic");
  EXPECT_STREQ(psNameForFamily("American Typewriter", 1, 0), "AmericanTypewriter-Bold");
  EXPECT_STREQ(psNameForFamily("Verdana", 1, 1), "Verdana-BoldItalic");
  EXPECT_EQ(psNameForFamily("Marker Felt", 0, 1), nullptr);
  EXPECT_EQ(psNameForFamily("arial", 0, 0), nullptr);
  EXPECT_EQ(psNameForFamily("Zapfino", 0, 0), nullptr);
  EXPECT_STREQ(psNameOrSelf("Marker Felt", 0, 1), "Marker Felt");
  EXPECT_STREQ(psNameOrSelf("Georgia", 1, 0), "Georgia-Bold");
}

struct DeviceCacheTest : ::testing::Test {
  EngineError status = 0;
  DeviceFontCache* cache = DeviceFontCache::create(systemEngineAllocator(), &status);
  std::u16string text;

  void SetUp() override {
    if (!host::cg::Font::systemFont()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  }
  ~DeviceCacheTest() override { DeviceFontCache::destroy(cache); }

  FontFace* ask(const std::u16string& name, uint32_t bold = 0, uint32_t italic = 0) {
    text = name;
    const DeviceFontName request{reinterpret_cast<const uint16_t*>(text.data()),
                                 static_cast<uint32_t>(text.size()), bold, italic};
    return DeviceFontCache::fontForName(&status, cache, &request);
  }
  std::string entryName() const {
    std::string s;
    for (uint32_t i = 0; i < cache->entries->length; ++i)
      s += static_cast<char>(cache->entries->characters[i]);
    return s;
  }
};

TEST_F(DeviceCacheTest, FamiliesMapToTheirStyleCellOrKeepTheirName) {
  FontFace* bold = ask(u"Times New Roman", 1, 0);
  ASSERT_NE(bold, nullptr) << std::hex << status;
  EXPECT_EQ(entryName(), "TimesNewRomanPS-BoldMT");
  std::shared_ptr<host::cg::Font> font;
  ASSERT_EQ(DeviceFontSource::cgFont(bold, &font), 1);
  EXPECT_EQ(font->postScriptName(), "DejaVuSerif-Bold");

  FontFace* neue = ask(u"Helvetica Neue", 0, 1);  // no italic cell: the family name stays
  ASSERT_NE(neue, nullptr);
  EXPECT_EQ(entryName(), "Helvetica Neue");
  EXPECT_EQ(status, 0u);
}

TEST_F(DeviceCacheTest, NamesThatAreNotInstalledFail) {
  struct Case {
    std::u16string name;
    uint32_t bold, italic;
  } cases[] = {
      {u"Arial", 1, 1},                             // Arial-BoldItalicMT: no installed face stands for it
      {u"Marker Felt", 0, 1},                       // keeps its name, which is not installed
      {u"DejaVu Sans\u00e9", 0, 0},                 // non-ASCII: never mapped
      {u"Times New Roman                 ", 0, 0},  // 32 characters: never mapped
      {u"DejaVu Sans:weight=200", 0, 0},            // one string value, not a pattern
      {u"", 0, 0},
  };
  for (const Case& c : cases) {
    status = 0;
    EXPECT_EQ(ask(c.name, c.bold, c.italic), nullptr);
    EXPECT_EQ(status, 0xF53C10u);
  }
  EXPECT_EQ(cache->entries, nullptr);
  FontFace* plain = ask(u"DejaVu Sans:weight=200");
  EXPECT_EQ(plain, nullptr);
}

TEST_F(DeviceCacheTest, TheSameRequestGivesTheSameFaceAnotherStyleANewOne) {
  FontFace* a = ask(u"DejaVu Sans");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ask(u"DejaVu Sans"), a);
  FontFace* b = ask(u"DejaVu Sans", 1, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(ask(u"DejaVu Sans", 1, 0), b);
  EXPECT_EQ(status, 0u);
}

TEST_F(DeviceCacheTest, TablesAreFetchedOncePerSourceUntilFlushed) {
  FontFace* face = ask(u"DejaVuSans");
  ASSERT_NE(face, nullptr);
  DeviceFontSource* source = cache->entries->source;
  const uint32_t glyph = FontFace::glyphIndex(&status, face, 'W');
  const uint32_t advance = FontFace::advanceWidth(&status, face, glyph);
  EXPECT_GT(advance, 0u);
  const uint32_t fetches = source->fetches;
  for (uint32_t c = 'A'; c <= 'Z'; ++c)
    FontFace::advanceWidth(&status, face, FontFace::glyphIndex(&status, face, c));
  EXPECT_EQ(source->fetches, fetches);

  DeviceFontCache::flushFaces(cache);
  EXPECT_EQ(source->tables, nullptr);
  EXPECT_EQ(FontFace::glyphIndex(&status, face, 'W'), glyph);
  EXPECT_EQ(FontFace::advanceWidth(&status, face, glyph), advance);
  EXPECT_GT(source->fetches, fetches);
  EXPECT_EQ(status, 0u);
}

// DejaVu Sans renamed "DejaVuXans", with its glyf table renamed away: a font without outlines.
TEST_F(DeviceCacheTest, AFontWithoutGlyfOrCffIsRefused) {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  fonttest::ByteVector bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  fonttest::Tables tables = fonttest::tablesOf(bytes);
  tables["glyx"] = tables["glyf"];
  tables.erase("glyf");
  for (auto& [tag, data] : tables) {
    if (tag != "name") continue;
    const std::string from = "DejaVuSans", to = "DejaVuXans";
    for (size_t i = 0; i + from.size() <= data.size(); ++i) {
      if (std::equal(from.begin(), from.end(), data.begin() + i))
        std::copy(to.begin(), to.end(), data.begin() + i);
    }
    for (size_t i = 0; i + 2 * from.size() <= data.size(); ++i) {
      bool same = true;
      for (size_t k = 0; k < from.size() && same; ++k)
        same = data[i + 2 * k] == 0 && data[i + 2 * k + 1] == from[k];
      if (same) {
        for (size_t k = 0; k < to.size(); ++k) data[i + 2 * k + 1] = static_cast<uint8_t>(to[k]);
      }
    }
  }
  const fonttest::ByteVector font = fonttest::sfnt(tables);
  const std::string path = std::filesystem::temp_directory_path() / "tarro_no_outlines.ttf";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(font.data()), font.size());
  ASSERT_TRUE(host::cg::addApplicationFont(path));
  auto stand = host::cg::Font::withName("DejaVuXans");
  ASSERT_NE(stand, nullptr);
  EXPECT_FALSE(stand->tableTags().empty());
  EXPECT_EQ(ask(u"DejaVuXans"), nullptr);
  EXPECT_EQ(status, 0x10E3C07u);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace fontengine
