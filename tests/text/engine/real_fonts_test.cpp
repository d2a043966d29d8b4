// Real fonts against FreeType on the same bytes: every face of the installed DejaVu fonts (and of a
// collection rebuilt from two of them) maps every BMP code point to FreeType's glyph, gives FreeType's
// unscaled advance for every glyph and delivers a family name holding FreeType's family name. The built-in
// font opens and answers its fixed values. FreeType is only the peer here; the engine links no font library.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/text/engine/face_fixture.h"
#include "text/engine/fontengine/face/sfnt_directory.h"

namespace fontengine {
namespace {

using fonttest::ByteVector;

const char kDejaVuDir[] = "/usr/share/fonts/truetype/dejavu";
const char kZenHei[] = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

ByteVector readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteVector(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::filesystem::path> dejaVuFonts() {
  std::vector<std::filesystem::path> fonts;
  if (!std::filesystem::exists(kDejaVuDir)) return fonts;
  for (const auto& entry : std::filesystem::directory_iterator(kDejaVuDir)) {
    if (entry.path().extension() == ".ttf") fonts.push_back(entry.path());
  }
  std::sort(fonts.begin(), fonts.end());
  return fonts;
}

struct NamesOf : FamilyNameVisitor {
  std::vector<std::string> names;
  NamesOf() : FamilyNameVisitor{visitName} {}
  static int visitName(FamilyNameVisitor* self, const uint16_t* units, uint32_t length, int, int, uint32_t,
                       void*) {
    std::string ascii;
    for (uint32_t i = 0; i < length; ++i)
      ascii.push_back(units[i] < 0x80 ? static_cast<char>(units[i]) : '?');
    static_cast<NamesOf*>(self)->names.push_back(ascii);
    return 1;
  }
};

struct RealFonts : fonttest::FaceTest {
  FT_Library library = nullptr;
  void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&library), 0); }
  void TearDown() override {
    FT_Done_FreeType(library);
    FaceTest::TearDown();
  }

  // Opens face `index` of `font` with both engines and compares them.
  void compareFace(const ByteVector& font, uint32_t index, const std::string& label) {
    SCOPED_TRACE(label + " face " + std::to_string(index));
    ASSERT_TRUE(openBytes(font, nullptr, index)) << std::hex << status;
    FT_Face peer = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, font.data(), static_cast<FT_Long>(font.size()), index, &peer), 0);
    uint32_t mismatches = 0;
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
      uint32_t ours = FontFace::glyphIndex(&status, face, c);
      uint32_t theirs = FT_Get_Char_Index(peer, c);
      if (ours != theirs && mismatches++ < 5)
        ADD_FAILURE() << std::hex << "U+" << c << ": " << ours << " vs " << theirs;
    }
    EXPECT_EQ(mismatches, 0u);
    mismatches = 0;
    for (FT_Long g = 0; g < peer->num_glyphs; ++g) {
      FT_Fixed advance = 0;
      ASSERT_EQ(FT_Get_Advance(peer, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE, &advance), 0);
      uint32_t ours = FontFace::advanceWidth(&status, face, static_cast<uint32_t>(g));
      if (ours != static_cast<uint32_t>(advance) && mismatches++ < 5) {
        ADD_FAILURE() << "glyph " << g << ": " << ours << " vs " << advance;
      }
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(FontFace::unitsPerEm(&status, face), peer->units_per_EM);
    NamesOf names;
    EXPECT_EQ(FontFace::enumerateFamilyNames(&status, face, &names), 1);
    bool found = false;
    for (const std::string& name : names.names) found |= name.find(peer->family_name) != std::string::npos;
    EXPECT_TRUE(found) << peer->family_name;
    EXPECT_EQ(status, 0u) << std::hex << status;
    FT_Done_Face(peer);
  }
};

TEST_F(RealFonts, EveryDejaVuFaceMatchesFreeType) {
  std::vector<std::filesystem::path> fonts = dejaVuFonts();
  if (fonts.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  for (const auto& path : fonts) compareFace(readFile(path), 0, path.filename().string());
}

TEST_F(RealFonts, CollectionFacesMatchFreeType) {
  std::vector<std::filesystem::path> fonts = dejaVuFonts();
  if (fonts.size() < 2) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  ByteVector rebuilt = fonttest::collection(
      {fonttest::tablesOf(readFile(fonts.front())), fonttest::tablesOf(readFile(fonts.back()))});
  compareFace(rebuilt, 0, "rebuilt collection");
  compareFace(rebuilt, 1, "rebuilt collection");
  if (std::filesystem::exists(kZenHei)) {
    ByteVector zenhei = readFile(kZenHei);
    uint32_t faces = 0;
    FontSource* probe =
        createMemoryFontSource(a, &status, zenhei.data(), static_cast<int64_t>(zenhei.size()), 0, &faces);
    releaseFontSource(probe);
    for (uint32_t i = 0; i < faces; ++i) compareFace(zenhei, i, kZenHei);
  }
}

// A source that hands out a private, writable copy of the cmap it wraps and counts the fetches, so a test can
// change the mapping behind an open face.
struct CountingSource {
  FontSource base;
  FontSource* inner;
  ByteVector cmap;
  int cmapFetches = 0;

  explicit CountingSource(FontSource* wrapped) : base(*wrapped), inner(wrapped) {
    base.getTableData = getTableData;
    base.hasTable = [](EngineError* s, FontSource* src, uint32_t f, uint32_t tag) {
      return self(src)->inner->hasTable(s, self(src)->inner, f, tag);
    };
    base.tableLength = [](EngineError* s, FontSource* src, uint32_t f, uint32_t tag) {
      return self(src)->inner->tableLength(s, self(src)->inner, f, tag);
    };
    base.flush = [](FontSource*) {};
    base.release = [](FontSource*) {};
  }
  static CountingSource* self(FontSource* s) { return reinterpret_cast<CountingSource*>(s); }
  static const uint8_t* getTableData(EngineError* status, FontSource* src, uint32_t faceIndex, uint32_t tag,
                                     int64_t* outLength) {
    CountingSource* me = self(src);
    const uint8_t* bytes = me->inner->getTableData(status, me->inner, faceIndex, tag, outLength);
    if (!bytes || tag != fontTag('c', 'm', 'a', 'p')) return bytes;
    ++me->cmapFetches;
    me->cmap.assign(bytes, bytes + *outLength);
    return me->cmap.data();
  }
};

TEST_F(RealFonts, TheBuiltinFontMapsEverythingToItsBox) {
  FontSource* builtin = openBuiltinFontSource(a, &status);
  ASSERT_TRUE(builtin);
  CountingSource counting(builtin);
  FontFace* f = openFontFace(a, &status, &counting.base, 0);
  ASSERT_TRUE(f) << std::hex << status;
  EXPECT_EQ(counting.cmapFetches, 1);
  EXPECT_EQ(FontFace::unitsPerEm(&status, f), 1000u);
  int32_t ascender, descender, gap;
  FontFace::lineMetrics(&status, f, &ascender, &descender, &gap);
  EXPECT_EQ((std::vector<int32_t>{ascender, descender, gap}), (std::vector<int32_t>{678, -322, 200}));
  EXPECT_EQ(FontFace::advanceWidth(&status, f, 0), 500u);
  EXPECT_EQ(FontFace::advanceHeight(&status, f, 0), 700u);
  EXPECT_EQ(FontFace::hasCff(f), 1u);
  for (uint32_t c = 0; c <= 0x10FFFF; c += (c < 0x10000 ? 1 : 0x3FF)) {
    ASSERT_EQ(FontFace::glyphIndex(&status, f, c), 0u) << std::hex << c;
  }
  // Rewrite the only segment to map every code to c + 5: ASCII still answers from the face's cache.
  uint8_t* format4 = counting.cmap.data() + 12;
  format4[18] = format4[19] = 0;  // startCode 0
  format4[20] = 0;
  format4[21] = 5;  // idDelta 5
  EXPECT_EQ(FontFace::glyphIndex(&status, f, 0x41), 0u);
  EXPECT_EQ(FontFace::glyphIndex(&status, f, 0xE9), 0xE9u + 5);
  EXPECT_EQ(counting.cmapFetches, 1);
  EXPECT_EQ(status, 0u);
  FontFace::close(f);
  releaseFontSource(builtin);

  // FreeType reads the same bytes as a one-glyph CFF font.
  FT_Face peer = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(library, builtinFallbackFont, builtinFallbackFontLength, 0, &peer), 0);
  EXPECT_EQ(peer->num_glyphs, 1);
  EXPECT_EQ(FT_Load_Glyph(peer, 0, FT_LOAD_NO_SCALE), 0);
  EXPECT_EQ(peer->glyph->metrics.horiAdvance, 500);
  EXPECT_EQ(peer->glyph->outline.n_points, 4);
  FT_Done_Face(peer);
}

}  // namespace
}  // namespace fontengine
