// Glyph outlines from DefineFont2/3 shape records and from the font engine, the identity hash and the
// damage paths of font data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "player/movie/swf/engine_font.h"
#include "player/movie/swf/font_glyphs.h"
#include "tests/support/font_writer.h"
#include "text/classic/advanced/glyph_sources.h"

namespace textclassic::advanced {
namespace {

using coreplayer::FontGlyphTable;
using tarro::testing::FontGlyph;
using tarro::testing::FontSpec;
using tarro::testing::ShapeRecords;

// The font tag's data after the id, and its glyph table.
struct Font {
  std::vector<uint8_t> data;
  FontGlyphTable table;
  int tag = 75;
};

Font makeFont(const FontSpec& spec) {
  Font f;
  std::vector<uint8_t> body = tarro::testing::fontBody(1, spec);
  f.data.assign(body.begin() + 2, body.end());
  f.tag = spec.define3 ? 75 : 48;
  EXPECT_TRUE(FontGlyphTable::parse(static_cast<uint16_t>(f.tag), f.data.data(),
                                    static_cast<int32_t>(f.data.size()), &f.table));
  return f;
}

struct Outline {
  EmOutline o;
  ~Outline() { freeEmOutlinePoints(o); }
};

TEST(GlyphSources, DefineFont3ShapesBecomeEmOutlines) {
  ShapeRecords a;
  a.moveTo(0, 0);
  a.moveTo(0, 0);  // a second move to the same place is dropped
  a.lineTo(2048, -1024);
  a.curveTo(2048, 0, 1024, 0);
  a.lineTo(0, 0);
  ShapeRecords space;
  space.moveTo(100, 100);
  FontSpec spec;
  spec.glyphs = {{'a', 1000, a.finish()}, {'b', 500, space.finish()}};
  Font f = makeFont(spec);
  Outline out;
  bool corrupt = true;
  ASSERT_TRUE(outlineFromGlyphTable(f.table, 75, 'a', &out.o, &corrupt));
  EXPECT_FALSE(corrupt);
  ASSERT_EQ(out.o.pointCount, 4);
  EXPECT_EQ(out.o.contourCount, 1);
  EXPECT_EQ(out.o.emSize, 1024);
  EXPECT_EQ(out.o.charCode, 'a');
  const OutlinePoint* p = out.o.points;
  EXPECT_EQ(p[0].kind, kMoveTo);
  EXPECT_EQ(p[1].kind, kLineTo);
  EXPECT_FLOAT_EQ(p[1].x, 102.4f);
  EXPECT_FLOAT_EQ(p[1].y, 51.2f);
  EXPECT_EQ(p[2].kind, kCurveTo);
  EXPECT_FLOAT_EQ(p[2].cx, 102.4f);
  EXPECT_FLOAT_EQ(p[2].cy, 0);
  EXPECT_FLOAT_EQ(p[2].x, 51.2f);
  EXPECT_FLOAT_EQ(out.o.xMin, 0);
  EXPECT_FLOAT_EQ(out.o.xMax, 102.4f);
  EXPECT_FLOAT_EQ(out.o.yMin, 0);
  EXPECT_FLOAT_EQ(out.o.yMax, 51.2f);

  // A single move (a space) gives no outline and no damage; nor does a character the font lacks.
  Outline none;
  EXPECT_FALSE(outlineFromGlyphTable(f.table, 75, 'b', &none.o, &corrupt));
  EXPECT_FALSE(corrupt);
  EXPECT_FALSE(outlineFromGlyphTable(f.table, 75, 'z', &none.o, &corrupt));
  EXPECT_FALSE(corrupt);
  EXPECT_EQ(none.o.points, nullptr);
}

TEST(GlyphSources, DefineFont2KeepsEmUnitsAndRealGlyphsKeepTheirBox) {
  FontSpec spec = tarro::testing::dejavuFont(u"ag", false);
  if (spec.glyphs.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  Font f = makeFont(spec);
  Outline g;
  bool corrupt = false;
  ASSERT_TRUE(outlineFromGlyphTable(f.table, 48, 'g', &g.o, &corrupt));
  // The descender of 'g' reaches below the baseline, its top about half an em above it.
  EXPECT_LT(g.o.yMin, -150);
  EXPECT_GT(g.o.yMax, 450);
  EXPECT_LT(g.o.yMax, 620);
  EXPECT_GE(g.o.contourCount, 2);
  // Every contour is closed: each move's point is reached again before the next move.
  for (int32_t i = 0, start = 0; i <= g.o.pointCount; ++i) {
    if (i == g.o.pointCount || (i > 0 && g.o.points[i].kind == kMoveTo)) {
      EXPECT_FLOAT_EQ(g.o.points[i - 1].x, g.o.points[start].x);
      EXPECT_FLOAT_EQ(g.o.points[i - 1].y, g.o.points[start].y);
      start = i;
    }
  }
}

TEST(GlyphSources, DamagedFontDataTakesTheCorruptPath) {
  FontSpec spec;
  spec.define3 = false;
  spec.glyphs = {{'a', 1000, tarro::testing::squareGlyph(500)}};
  Font good = makeFont(spec);
  bool corrupt = false;
  Outline ok;
  ASSERT_TRUE(outlineFromGlyphTable(good.table, 48, 'a', &ok.o, &corrupt));

  // The glyph's offset points past the data.
  Font far = good;
  far.table.data = far.data.data();
  far.data[far.table.offsetTable] = 0xFF;
  far.data[far.table.offsetTable + 1] = 0x7F;
  Outline none;
  EXPECT_FALSE(outlineFromGlyphTable(far.table, 48, 'a', &none.o, &corrupt));
  EXPECT_TRUE(corrupt);

  // The code-table offset lies beyond the data.
  Font codes = good;
  codes.table.data = codes.data.data();
  codes.data[codes.table.offsetTable + 2] = 0xF0;
  EXPECT_FALSE(outlineFromGlyphTable(codes.table, 48, 'a', &none.o, &corrupt));
  EXPECT_TRUE(corrupt);
  EXPECT_EQ(glyphTableIdentityHash(codes.table, &corrupt), 0u);
  EXPECT_TRUE(corrupt);

  // The shape runs past the end of the data before its end record: a table of one glyph whose code table
  // comes before its cut shape.
  std::vector<uint8_t> shape = tarro::testing::squareGlyph(500);
  std::vector<uint8_t> data = {5, 0, 4, 0, 'a'};
  data.insert(data.end(), shape.begin(), shape.end() - 2);
  FontGlyphTable cut;
  cut.data = data.data();
  cut.length = static_cast<int32_t>(data.size());
  cut.glyphCount = 1;
  cut.codeTable = 4;
  EXPECT_FALSE(outlineFromGlyphTable(cut, 48, 'a', &none.o, &corrupt));
  EXPECT_TRUE(corrupt);
  data.insert(data.end(), shape.end() - 2, shape.end());
  cut.data = data.data();
  cut.length = static_cast<int32_t>(data.size());
  EXPECT_TRUE(outlineFromGlyphTable(cut, 48, 'a', &none.o, &corrupt));
  EXPECT_FALSE(corrupt);
  freeEmOutlinePoints(none.o);
  EXPECT_EQ(none.o.points, nullptr);
}

TEST(GlyphSources, IdentityHashes) {
  EXPECT_EQ(superFastHash(reinterpret_cast<const uint8_t*>("abc"), 3), 0x1D272C17u);
  EXPECT_EQ(superFastHash(reinterpret_cast<const uint8_t*>("abcd"), 4), 0x1CB7712Cu);
  EXPECT_EQ(superFastHash(nullptr, 0), 0u);
  EXPECT_EQ(superFastHash(reinterpret_cast<const uint8_t*>("x"), 0), 0u);

  // A SWF font hashes its glyph shapes: the name does not count, a changed shape does.
  FontSpec spec;
  spec.glyphs = {{'a', 1000, tarro::testing::squareGlyph(500)}};
  Font one = makeFont(spec);
  spec.name = "Other name";
  Font renamed = makeFont(spec);
  spec.glyphs[0].shape = tarro::testing::squareGlyph(600);
  Font changed = makeFont(spec);
  bool corrupt = false;
  uint32_t h = glyphTableIdentityHash(one.table, &corrupt);
  EXPECT_NE(h, 0u);
  EXPECT_EQ(glyphTableIdentityHash(renamed.table, &corrupt), h);
  EXPECT_NE(glyphTableIdentityHash(changed.table, &corrupt), h);
  EXPECT_FALSE(corrupt);
  std::vector<uint8_t> shape = tarro::testing::squareGlyph(500);
  EXPECT_EQ(h, superFastHash(shape.data(), static_cast<int32_t>(shape.size())));
}

// A font engine that holds one glyph in em fractions and answers it under the asked 16.16 matrix, its
// coordinates rounded to whole pixels as hinting would.
class GridEngine : public coreplayer::FontEngine {
 public:
  void* createFontData(const uint8_t*, int32_t) override { return this; }
  void* createFace(void*) override { return this; }
  void* createScaledFont(void*, int) override { return this; }
  int32_t glyphCount(void*) override { return 2; }
  int32_t glyphIndex(void*, uint32_t code) override { return code == 'A' ? 1 : 0; }
  bool loadOutline(void*, int32_t glyph, const int32_t m[4], bool, std::vector<int32_t>* out) override {
    if (glyph != 1) return false;
    const double points[][3] = {{1, 0.1, 0}, {2, 0.55, 0}, {3, 0.7, 0.3}, {2, 0.1, 0}};
    // {command, x, y}; the curve's control is (0.9, 0.35).
    auto word = [&](double x, double y, bool isY) {
      double a = m[0] / 65536.0, b = m[1] / 65536.0, c = m[2] / 65536.0, d = m[3] / 65536.0;
      double v = isY ? b * x + d * y : a * x + c * y;
      return static_cast<int32_t>(std::lround(v) * 65536);
    };
    for (const auto& p : points) {
      out->push_back(static_cast<int32_t>(p[0]));
      if (p[0] == 3) {
        out->push_back(word(0.9, 0.35, false));
        out->push_back(word(0.9, 0.35, true));
      }
      out->push_back(word(p[1], p[2], false));
      out->push_back(word(p[1], p[2], true));
    }
    return true;
  }
};

TEST(GlyphSources, FontEngineOutlinesKeepTheHintedGridAtTheirSize) {
  GridEngine engine;
  uint8_t fontFile[4] = {};
  coreplayer::EngineFont font(&engine, fontFile, 4);
  Outline at12;
  ASSERT_TRUE(outlineFromFontEngine(font, 1, 'A', 12, false, &at12.o));
  ASSERT_EQ(at12.o.pointCount, 4);
  EXPECT_EQ(at12.o.contourCount, 1);
  // 0.55 em is 6.6 pixels at 12, hinted to 7: 7 * 1024 / 12 em units.
  EXPECT_FLOAT_EQ(at12.o.points[1].x, 7 * 1024.0f / 12);
  EXPECT_FLOAT_EQ(at12.o.points[1].y, 0);
  EXPECT_EQ(at12.o.points[2].kind, kCurveTo);
  EXPECT_FLOAT_EQ(at12.o.points[2].cx, 11 * 1024.0f / 12);  // 10.8
  EXPECT_FLOAT_EQ(at12.o.points[2].cy, 4 * 1024.0f / 12);   // 4.2, y up again
  EXPECT_FLOAT_EQ(at12.o.yMax, 4 * 1024.0f / 12);
  EXPECT_FLOAT_EQ(at12.o.yMin, 0);
  // Unfitted (R = 1024) the em coordinates come back nearly as they are.
  Outline unfitted;
  ASSERT_TRUE(outlineFromFontEngine(font, 1, 'A', 1024, false, &unfitted.o));
  EXPECT_FLOAT_EQ(unfitted.o.points[2].x, 717);  // 0.7 * 1024 = 716.8
  // Synthetic italic shears by 0.2 of y: the curve's end at (0.7, 0.3) moves to 0.76 em.
  Outline italic;
  ASSERT_TRUE(outlineFromFontEngine(font, 1, 'A', 1024, true, &italic.o));
  EXPECT_FLOAT_EQ(italic.o.points[2].x, 778);  // 778.24
  EXPECT_FLOAT_EQ(italic.o.points[2].y, 307);  // 307.2
  // No outline for a glyph the engine cannot load, nor for empty command lists.
  Outline none;
  EXPECT_FALSE(outlineFromFontEngine(font, 0, 'B', 12, false, &none.o));
  EXPECT_FALSE(outlineFromEngineWords({}, 12, 'B', &none.o));
  EXPECT_FALSE(outlineFromEngineWords({1, 5}, 12, 'B', &none.o));
}

}  // namespace
}  // namespace textclassic::advanced
