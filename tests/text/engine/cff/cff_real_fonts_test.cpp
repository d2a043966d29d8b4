// Real CFF fonts (FreeSans and FreeSerif) through the font instance against FreeType on the same bytes:
// unhinted cubic outlines (of FreeSans every glyph at 16 pixels and every second at 48, of the larger
// FreeSerif every second and every fourth) match FreeType's unhinted outline point for point within 1/64
// pixel with the same advance; grey images of straight and curved glyphs match FreeType's rendering of its
// own outline; a spread of glyphs renders hinted in grey, mono and LCD, with and without stem darkening,
// without a status code; hinting puts FreeSans's horizontal stems on whole pixels, and darkening adds ink.
// FreeType is only the peer here.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/text/engine/cff/charstring_fixture.h"
#include "tests/text/engine/face_fixture.h"
#include "tests/text/engine/outline_path.h"
#include "text/engine/fontengine/instance/font_instance.h"

namespace fontengine {
namespace cff_real_fonts_test {

constexpr int32_t kOne = 65536;
const char* const kFonts[] = {"/usr/share/fonts/opentype/freefont/FreeSans.otf",
                              "/usr/share/fonts/opentype/freefont/FreeSerif.otf"};

using Point = fonttest::OutlinePoint;
using Path = fonttest::OutlinePath;

// FreeType's outline as records of the same shape as the outline sink's.
Path peerPath(FT_Outline* outline) {
  Path p;
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* user) {
    Path* q = static_cast<Path*>(user);
    q->kinds.push_back('M');
    q->points.push_back({int64_t{to->x} << 10, int64_t{to->y} << 10});
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* user) {
    Path* q = static_cast<Path*>(user);
    q->kinds.push_back('L');
    q->points.push_back({int64_t{to->x} << 10, int64_t{to->y} << 10});
    return 0;
  };
  funcs.conic_to = [](const FT_Vector*, const FT_Vector*, void*) { return 1; };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    Path* q = static_cast<Path*>(user);
    q->kinds.push_back('C');
    for (const FT_Vector* v : {c1, c2, to}) q->points.push_back({int64_t{v->x} << 10, int64_t{v->y} << 10});
    return 0;
  };
  FT_Outline_Decompose(outline, &funcs, &p);
  return p;
}

// FreeType closes every contour with a line back to its start; the hinter emits that line only when the
// contour does not already end there. Drops such zero-length closing lines from the peer's path.
Path withoutEmptyClosings(const Path& p) {
  Path out;
  size_t at = 0;
  for (const char kind : p.kinds) {
    const size_t n = kind == 'C' ? 3 : 1;
    const bool empty = kind == 'L' && !out.points.empty() && p.points[at].x == out.points.back().x &&
                       p.points[at].y == out.points.back().y;
    if (!empty) {
      out.kinds.push_back(kind);
      out.points.insert(out.points.end(), p.points.begin() + at, p.points.begin() + at + n);
    }
    at += n;
  }
  return out;
}

// Under the sanitizers one glyph costs about 0.25 ms as an outline and 0.5 ms as a hinted image, so the
// larger font, the larger size and the images take every n-th glyph.
struct FontAndSize {
  const char* path;
  int size;
  uint32_t outlineStride, renderStride;
};

// Our unhinted outline against the peer's: the same records, every point within 1/64 pixel, and the same
// advance. The peer's scale is rounded to 16.16 of 26.6 units per font unit, a few 1/65536 px off at a wide
// glyph.
bool matchesPeer(const GlyphOutline& outline, FT_GlyphSlot slot) {
  const Path ours = fonttest::outlinePath(outline);
  const Path theirs = withoutEmptyClosings(peerPath(&slot->outline));
  bool same = ours.kinds == theirs.kinds &&
              std::llabs(outline.advanceX - int64_t{slot->linearHoriAdvance}) <= kOne / 1024;
  for (size_t i = 0; same && i < ours.points.size(); ++i)
    same = std::llabs(ours.points[i].x - theirs.points[i].x) <= kOne / 64 &&
           std::llabs(ours.points[i].y - theirs.points[i].y) <= kOne / 64;
  return same;
}

// One font at one size per case, so the cases run side by side.
struct RealCffFonts : fonttest::FaceTest, ::testing::WithParamInterface<FontAndSize> {
  FT_Library library = nullptr;
  FT_Face peer = nullptr;
  FontInstance* instance = nullptr;
  fonttest::ByteVector fontBytes;

  void SetUp() override {
    if (!std::filesystem::exists(GetParam().path)) GTEST_SKIP() << GetParam().path << " is not installed";
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    // One sized read: byte-wise stream iterators cost most of a second for FreeSerif under the sanitizers.
    std::ifstream in(GetParam().path, std::ios::binary | std::ios::ate);
    fontBytes.resize(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(fontBytes.data()), std::streamsize(fontBytes.size()));
    ASSERT_EQ(FT_New_Memory_Face(library, fontBytes.data(), FT_Long(fontBytes.size()), 0, &peer), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(peer, 0, FT_UInt(GetParam().size)), 0);
    ASSERT_TRUE(openBytes(fontBytes)) << std::hex << status;
    instance = FontInstance::create(a, &status, face, a, kRenderGrey, 0);
    ASSERT_TRUE(instance) << std::hex << status;
    ASSERT_EQ(instance->glyphCount(), uint32_t(peer->num_glyphs));
  }
  void TearDown() override {
    FontInstance::destroy(instance);
    if (peer) FT_Done_Face(peer);
    if (library) FT_Done_FreeType(library);
    FaceTest::TearDown();
  }
  FontTransform transform() const {
    const int32_t s = GetParam().size * kOne;
    return {s, 0, 0, s, 0, 0};
  }
};

TEST_P(RealCffFonts, UnhintedOutlinesMatchTheUnhintedPeer) {
  instance->setCurveFormat(&status, kCurveCubic);
  GlyphOutline outline{};
  int mismatches = 0;
  for (uint32_t g = 0; g < instance->glyphCount(); g += GetParam().outlineStride) {
    EngineError caller = 0;
    instance->glyphOutline(&caller, g, transform(), &outline);
    ASSERT_EQ(caller, 0u) << "glyph " << g << std::hex << " " << caller;
    ASSERT_EQ(FT_Load_Glyph(peer, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    const bool same = matchesPeer(outline, peer->glyph);
    if (!same && ++mismatches <= 5) {
      ADD_FAILURE() << "glyph " << g << ": " << fonttest::outlinePath(outline).kinds << " against "
                    << peerPath(&peer->glyph->outline).kinds;
    }
  }
  EXPECT_EQ(mismatches, 0);
  releaseBlock(a, outline.buffer);
}

TEST_P(RealCffFonts, GlyphsRenderHintedInEveryMode) {
  // The glyphs taken cycle through the three modes, every other pair of them with stem darkening.
  GlyphBitmap bitmap{};
  uint32_t n = 0;
  for (uint32_t g = 0; g < instance->glyphCount(); g += GetParam().renderStride, ++n) {
    instance->setRenderMode(&status, static_cast<int32_t>(n % 3));
    instance->setRenderFlags(&status, kRenderHinting | (n & 2 ? kRenderStemDarkening : 0));
    EngineError caller = 0;
    instance->renderGlyph(&caller, g, transform(), &bitmap);
    ASSERT_EQ(caller, 0u) << "glyph " << g << std::hex << " " << caller;
  }
  releaseBlock(a, bitmap.buffer);
}

TEST_P(RealCffFonts, UnhintedImagesMatchThePeersRendering) {
  struct Case {
    char16_t c;
    bool straight;
  };
  const Case cases[] = {{u'E', true},  {u'H', true},  {u'L', true},  {u'T', true},  {u'o', false},
                        {u'S', false}, {u'g', false}, {u'@', false}, {u'e', false}, {u'&', false}};
  GlyphBitmap bitmap{};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.c));
    const uint32_t g = FontFace::glyphIndex(&status, face, c.c);
    ASSERT_NE(g, 0u);
    EngineError caller = 0;
    instance->renderGlyph(&caller, g, transform(), &bitmap);
    ASSERT_EQ(caller, 0u) << std::hex << caller;
    ASSERT_EQ(FT_Load_Glyph(peer, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    ASSERT_EQ(FT_Render_Glyph(peer->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap& theirs = peer->glyph->bitmap;
    // The peer's rows run downwards from its top; ours upwards from our bottom.
    ASSERT_EQ(bitmap.width, int32_t(theirs.width));
    ASSERT_EQ(bitmap.height, int32_t(theirs.rows));
    ASSERT_EQ(bitmap.left, peer->glyph->bitmap_left);
    ASSERT_EQ(bitmap.bottom + bitmap.height, peer->glyph->bitmap_top);
    int64_t worst = 0, difference = 0, ours = 0, peerInk = 0;
    for (int32_t row = 0; row < bitmap.height; ++row) {
      for (int32_t x = 0; x < bitmap.width; ++x) {
        const int32_t a = bitmap.buffer[row * bitmap.rowBytes + x];
        const int32_t b = theirs.buffer[(bitmap.height - 1 - row) * theirs.pitch + x];
        worst = std::max<int64_t>(worst, std::abs(a - b));
        difference += std::abs(a - b);
        ours += a;
        peerInk += b;
      }
    }
    // FreeSerif's E, H, L and T have bracketed serifs: only FreeSans's are straight-edged. The peer's outline
    // is rounded to 1/64 pixel, which alone moves an edge pixel's coverage by up to 2; one more for rounding.
    const bool serif = std::string(GetParam().path).find("Serif") != std::string::npos;
    if (c.straight && !serif) {
      EXPECT_LE(worst, 3);
    } else {
      EXPECT_LE(difference, 2 * int64_t{bitmap.width} * bitmap.height);
      EXPECT_LE(std::llabs(ours - peerInk) * 50, peerInk);  // within 2 % of the ink
    }
  }
  releaseBlock(a, bitmap.buffer);
}

TEST_P(RealCffFonts, HintingPutsHorizontalStemsOnWholePixels) {
  if (GetParam().size != 16 || std::string(GetParam().path).find("Sans") == std::string::npos)
    GTEST_SKIP() << "pinned for FreeSans at 16 px";
  // The baseline, the cap height and the middle bars' tops land on whole pixels; H's bar lies below its cap
  // height's ghost stem, which must not keep it from being fitted.
  struct Case {
    char16_t c;
    std::vector<int32_t> wholeRows;
  };
  const Case cases[] = {{u'E', {0, 7, 12}}, {u'H', {0, 7, 12}}, {u'F', {0, 7, 12}},
                        {u'L', {0, 12}},    {u'T', {0, 12}},    {u'I', {0, 12}}};
  instance->setRenderFlags(&status, kRenderHinting);
  instance->setCurveFormat(&status, kCurveCubic);
  GlyphOutline outline{};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.c));
    EngineError caller = 0;
    instance->glyphOutline(&caller, FontFace::glyphIndex(&status, face, c.c), transform(), &outline);
    ASSERT_EQ(caller, 0u) << std::hex << caller;
    std::vector<int32_t> whole;
    for (const Point& p : fonttest::outlinePath(outline).points)
      if (p.y % kOne == 0 && std::find(whole.begin(), whole.end(), p.y / kOne) == whole.end())
        whole.push_back(static_cast<int32_t>(p.y / kOne));
    std::sort(whole.begin(), whole.end());
    EXPECT_EQ(whole, c.wholeRows);
  }
  releaseBlock(a, outline.buffer);
}

TEST_P(RealCffFonts, StemDarkeningAddsInkOutwards) {
  // Darkening grows small glyphs (whatever way their contours run) and never shrinks a box.
  GlyphBitmap bitmap{};
  for (char16_t c : std::u16string(u"oHeSg")) {
    SCOPED_TRACE(static_cast<char>(c));
    const uint32_t g = FontFace::glyphIndex(&status, face, c);
    int64_t ink[2] = {0, 0};
    int32_t width[2] = {0, 0}, height[2] = {0, 0};
    for (int darkened = 0; darkened < 2; ++darkened) {
      instance->setRenderFlags(&status, darkened ? kRenderStemDarkening : 0);
      EngineError caller = 0;
      instance->renderGlyph(&caller, g, transform(), &bitmap);
      ASSERT_EQ(caller, 0u) << std::hex << caller;
      for (int32_t i = 0; i < bitmap.rowBytes * bitmap.rowCount; ++i) ink[darkened] += bitmap.buffer[i];
      width[darkened] = bitmap.width;
      height[darkened] = bitmap.height;
    }
    // Above about 2 333 thousandths of an em of stem pixels (48 px here) there is nothing to darken.
    if (GetParam().size == 16) {
      EXPECT_GT(ink[1], ink[0]);
    } else {
      EXPECT_EQ(ink[1], ink[0]);
    }
    EXPECT_GE(width[1], width[0]);
    EXPECT_GE(height[1], height[0]);
  }
  releaseBlock(a, bitmap.buffer);
}

INSTANTIATE_TEST_SUITE_P(
    FreeFonts, RealCffFonts,
    ::testing::Values(FontAndSize{kFonts[0], 16, 1, 5}, FontAndSize{kFonts[0], 48, 2, 17},
                      FontAndSize{kFonts[1], 16, 2, 9}, FontAndSize{kFonts[1], 48, 4, 29}),
    [](const ::testing::TestParamInfo<FontAndSize>& info) {
      const std::string path = info.param.path;
      return (path.find("Serif") != std::string::npos ? std::string("FreeSerif") : std::string("FreeSans")) +
             std::to_string(info.param.size);
    });

// A CID-keyed font of two font dicts with different width defaults: glyph 0 in the first dict, 1 and 2 in the
// second (FDSelect format 3). FreeType reads the bare CFF data, the instance the same data in an OpenType
// font.
using CidFixture = fonttest::FaceTest;

TEST_F(CidFixture, CidKeyedGlyphsOfBothFontDictsMatchThePeer) {
  using namespace cff_fixture;
  CffBuilder b;
  b.fdExtra = {{}, {}};
  b.fdPrivates = {program({num(300), {20}, num(100), {21}}), program({num(600), {20}, num(200), {21}})};
  b.fdSelect = {3, 0, 2, 0, 0, 0, 0, 1, 1, 0, 3};
  b.globalSubrs = {program({op(0), op(300), op(200), op(0), op(0), op(-300), {8}, {11}})};
  b.charstrings = {
      program({op(100), op(0), {21}, op(500), op(500), op(-500), {6}, {14}}),
      program({op(50), op(100), op(0), {21}, op(-107), {29}, op(0), op(100), {5}, {14}}),
      program({op(0),
               op(40),
               op(300),
               op(40),
               {1},
               {19},
               {0xC0},
               op(80),
               op(0),
               {22},
               op(200),
               op(700),
               {7},
               {14}}),
  };
  const Bytes cff = b.build();
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face peer = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(library, cff.data(), FT_Long(cff.size()), 0, &peer), 0);
  ASSERT_EQ(FT_Set_Pixel_Sizes(peer, 0, 16), 0);
  fonttest::Tables tables = fonttest::minimalFont();
  tables["CFF "] = cff;
  ASSERT_TRUE(openBytes(fonttest::sfnt(tables, 0x4F54544F)));
  FontInstance* instance = FontInstance::create(a, &status, face, a, kRenderGrey, 0);
  ASSERT_TRUE(instance) << std::hex << status;
  instance->setCurveFormat(&status, kCurveCubic);
  GlyphOutline outline{};
  for (uint32_t g = 0; g < 3; ++g) {
    SCOPED_TRACE(g);
    EngineError caller = 0;
    instance->glyphOutline(&caller, g, {16 * kOne, 0, 0, 16 * kOne, 0, 0}, &outline);
    ASSERT_EQ(caller, 0u) << std::hex << caller;
    ASSERT_EQ(FT_Load_Glyph(peer, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    EXPECT_TRUE(matchesPeer(outline, peer->glyph))
        << fonttest::outlinePath(outline).kinds << " against " << peerPath(&peer->glyph->outline).kinds
        << ", advance " << outline.advanceX << " against " << peer->glyph->linearHoriAdvance;
  }
  releaseBlock(a, outline.buffer);
  FontInstance::destroy(instance);
  FT_Done_Face(peer);
  FT_Done_FreeType(library);
}

}  // namespace cff_real_fonts_test
}  // namespace fontengine
