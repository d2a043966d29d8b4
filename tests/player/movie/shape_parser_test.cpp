// The shape reader: style-array storage, fill styles (solid, bitmap, gradient), line widths, and the shape
// records with their index checks.
#include "player/movie/swf/shape_parser.h"

#include <gtest/gtest.h>

#include "tests/player/movie/bit_writer.h"
#include "tests/player/movie/render_fixture.h"

namespace coreplayer {

inline bool operator==(SPOINT a, SPOINT b) {
  return a.x == b.x && a.y == b.y;
}

namespace {

using Bytes = std::vector<uint8_t>;

void append(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// `n` solid opaque fills.
Bytes solidFills(int n) {
  Bytes b;
  for (int i = 0; i < n; i++) append(b, {0x00, 0x10, 0x20, 0x30});
  return b;
}

// `n` lines of width 20 with an RGB colour.
Bytes plainLines(int n) {
  Bytes b;
  for (int i = 0; i < n; i++) append(b, {20, 0, 1, 2, 3});
  return b;
}

class ShapeParserTest : public ::testing::Test {
 protected:
  std::unique_ptr<ShapeParser> parser(const Bytes& bytes, const MATRIX& m = MATRIX::identity(),
                                      int32_t start = 0) {
    data = bytes;
    return std::make_unique<ShapeParser>(movie, nullptr, data.data(), start,
                                         static_cast<int32_t>(data.size()), m);
  }

  tarro::testing::RecordingHost host;
  tarro::testing::MovieTestEnv env;
  ScriptPlayer* movie = env.movie(&host);
  testing::CharacterStore characters;
  testing::RecordingRaster raster;
  Bytes data;
};

TEST_F(ShapeParserTest, StyleArraysMoveToTheHeapOnlyWhenTheInlineStorageIsTooSmall) {
  struct Case {
    Bytes styles;
    int fills, lines, fillCapacity, lineCapacity;
    bool fillsOnHeap, linesOnHeap;
  };
  Bytes extended = {0xFF, 16, 0};
  append(extended, solidFills(16));
  extended.push_back(0);
  Bytes inlineLines = {0, 0x7F};
  append(inlineLines, plainLines(0x7F));
  Bytes heapLines = {0, 0x80};
  append(heapLines, plainLines(0x80));
  const Case cases[] = {
      {extended, 16, 0, 256, 128, true, false},
      {inlineLines, 0, 127, 256, 128, false, false},
      {heapLines, 0, 128, 256, 129, false, true},
  };
  for (const Case& c : cases) {
    Bytes b = c.styles;
    b.push_back(0x11);  // one bit for each index
    auto p = parser(b);
    ASSERT_TRUE(p->readStyles());
    EXPECT_EQ(p->fillCount, c.fills);
    EXPECT_EQ(p->lineCount, c.lines);
    EXPECT_EQ(p->fillCapacity(), c.fillCapacity);
    EXPECT_EQ(p->lineCapacity(), c.lineCapacity);
    EXPECT_EQ(p->fillsOnHeap(), c.fillsOnHeap);
    EXPECT_EQ(p->linesOnHeap(), c.linesOnHeap);
    EXPECT_EQ(p->numFillBits, 1u);
    if (c.fills) {
      EXPECT_NE(p->fill(c.fills), nullptr);
    }
    EXPECT_EQ(p->fill(c.fills + 1), nullptr);
  }
}

TEST_F(ShapeParserTest, SolidColoursArePremultipliedBelowFullAlpha) {
  struct Case {
    Bytes rgba;
    Color16 expected;  // blue, green, red, alpha
    bool hasAlpha;
  };
  const Case cases[] = {
      {{0x80, 0x40, 0x20, 0x7F}, {16, 32, 64, 127}, true},
      {{0x80, 0x40, 0x20, 0xFF}, {0x20, 0x40, 0x80, 255}, false},
      {{0xFF, 0xFF, 0xFF, 0x00}, {0, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    Bytes b = {0x00};
    append(b, c.rgba);
    auto p = parser(b);
    p->hasAlpha = true;
    ShapeColor color;
    ASSERT_TRUE(p->readFillStyle(&color));
    EXPECT_EQ(color.color.red, c.expected.red);
    EXPECT_EQ(color.color.green, c.expected.green);
    EXPECT_EQ(color.color.blue, c.expected.blue);
    EXPECT_EQ(color.color.alpha, c.expected.alpha);
    EXPECT_EQ(color.hasAlpha, c.hasAlpha);
  }
}

TEST_F(ShapeParserTest, ColourTransformActsBeforePremultiplying) {
  auto p = parser({0x00, 200, 100, 50});
  p->colorTransform.alphaMul = 128;
  p->colorTransform.redAdd = 100;
  p->colorTransform.updateFlags();
  ShapeColor color;
  ASSERT_TRUE(p->readFillStyle(&color));
  // alpha 255 * 128 >> 8 = 127; red min(200 + 100, 255) = 255, then * 128 >> 8.
  EXPECT_EQ(color.color.alpha, 127);
  EXPECT_EQ(color.color.red, 127);
  EXPECT_EQ(color.color.green, 50);
  EXPECT_TRUE(color.hasAlpha);
}

TEST_F(ShapeParserTest, BitmapFillsShowOpaqueRedUnlessTheBitmapHasPixels) {
  characters.define(movie, 7, kBitmapChar, 20, {1, 2, 3});
  characters.define(movie, 8, kShapeChar, 2, {1, 2, 3});
  struct Case {
    uint16_t id;
    bool pixels;
    uint8_t kind;
  };
  const Case cases[] = {
      {99, true, ShapeColor::kSolid},  // missing
      {8, true, ShapeColor::kSolid},   // not a bitmap
      {7, false, ShapeColor::kSolid},  // a bitmap without pixels
      {7, true, ShapeColor::kBitmap},
  };
  for (const Case& c : cases) {
    auto p = parser({0x41, static_cast<uint8_t>(c.id), 0, 0x00});
    p->renderContext = &raster;
    raster.bitmap.hasPixels = c.pixels;
    ShapeColor color;
    ASSERT_TRUE(p->readFillStyle(&color)) << c.id;
    p->prepareFill(&color, true, nullptr, 0);
    EXPECT_EQ(color.kind, c.kind) << c.id;
    if (c.kind == ShapeColor::kSolid) {
      EXPECT_EQ(color.color.red, 255);
      EXPECT_EQ(color.color.green, 0);
      EXPECT_EQ(color.color.alpha, 255);
      EXPECT_FALSE(color.hasAlpha);
    } else {
      EXPECT_EQ(color.bitmap->bitmap, movie->findCharacter(7));
      EXPECT_EQ(color.bitmap->fillType, 0x41);
    }
    EXPECT_EQ(color.renderContext, &raster);
  }
}

TEST_F(ShapeParserTest, RadialGradientWithInterpolationBitsBecomesFocal) {
  // Radial, identity matrix, header: interpolation bit set, two records.
  auto p = parser({0x12, 0x00, 0x42, 0, 0xFF, 0, 0, 255, 255, 0, 0, 0xFF, 0x80});
  p->hasAlpha = true;
  ShapeColor color;
  ASSERT_TRUE(p->readFillStyle(&color));
  ASSERT_EQ(color.kind, ShapeColor::kGradient);
  EXPECT_EQ(color.gradient->fillType, 0x13);
  EXPECT_EQ(color.gradient->focalPoint, 0);
  EXPECT_EQ(color.gradient->count, 2);
  EXPECT_EQ(color.gradient->colors[1], 0x800000FFu);
  EXPECT_TRUE(color.hasAlpha);
}

TEST_F(ShapeParserTest, UnknownFillTypeFails) {
  auto p = parser({0x05, 0, 0, 0});
  ShapeColor color;
  EXPECT_FALSE(p->readFillStyle(&color));
}

TEST_F(ShapeParserTest, LineWidthsInDeviceUnits) {
  struct Case {
    MATRIX matrix;
    uint8_t mode;
    uint16_t flags;
    uint16_t width;
  };
  MATRIX doubled = MATRIX::scale(0x20000, 0x20000);
  MATRIX wide = MATRIX::scale(0x30000, 0x10000);
  const Case cases[] = {
      {MATRIX::identity(), 0, 0, 20},
      {doubled, 0, 0, 40},
      {MATRIX::scale(0x100, 0x100), 0, 0, 1},    // a visible line stays at least 1 wide
      {wide, 2, LineStyleEntry::kNoHScale, 20},  // the vertical component
      {wide, 2, LineStyleEntry::kNoVScale, 60},  // the horizontal component
      {wide, 2, LineStyleEntry::kNoHScale | LineStyleEntry::kNoVScale, 4},  // 20 * 4 / 20
  };
  for (const Case& c : cases) {
    Bytes b = {0, 1, 20, 0};
    if (c.mode == 2) append(b, {static_cast<uint8_t>(c.flags), 0});
    append(b, {1, 2, 3, 0x00});
    auto p = parser(b, c.matrix);
    p->lineStyleMode = c.mode;
    ASSERT_TRUE(p->readStyles());
    EXPECT_EQ(p->line(1).width, c.width) << int(c.mode) << " " << c.flags;
  }
}

TEST_F(ShapeParserTest, StyleIndicesBeyondTheArraysAreZeroed) {
  for (bool lenient : {false, true}) {
    Bytes b = {2};
    append(b, solidFills(2));
    b.push_back(0);
    // Two fill-index bits, no line bits; a style change selecting fill 3 of 2, then fill 1 again.
    BitWriter w;
    w.put(2, 4).put(0, 4).put(0, 1).put(ShapeParser::kFillStyle0, 5).put(3, 2);
    append(b, w.bytes());
    auto p = parser(b);
    p->lenientIndices = lenient;
    ASSERT_TRUE(p->readStyles());
    ShapeEdgeRecord e;
    EXPECT_EQ(p->readShapeRecord(&e, nullptr), ShapeParser::kFillStyle0);
    EXPECT_EQ(p->fill0, 0);
    EXPECT_EQ(p->failed(), !lenient);
  }
}

TEST_F(ShapeParserTest, EdgeRecordsComeOutInDeviceCoordinates) {
  Bytes b = {0, 0};
  BitWriter w;
  w.put(0, 4).put(0, 4);
  // Move to (100, 40); a vertical line of +60; a curve by (10, 10) then (10, -10); the end record.
  w.put(0, 1).put(ShapeParser::kMoveTo, 5).put(8, 5).putSigned(100, 8).putSigned(40, 8);
  w.put(1, 1).put(1, 1).put(6, 4).put(0, 1).put(1, 1).putSigned(60, 8);
  w.put(1, 1).put(0, 1).put(3, 4).putSigned(10, 5).putSigned(10, 5).putSigned(10, 5).putSigned(-10, 5);
  w.put(0, 1).put(0, 5);
  append(b, w.bytes());
  auto p = parser(b, MATRIX::scale(0x20000, 0x20000));
  ASSERT_TRUE(p->readStyles());
  ShapeEdgeRecord e;
  EXPECT_EQ(p->readShapeRecord(&e, nullptr), ShapeParser::kMoveTo);
  ASSERT_EQ(p->readShapeRecord(&e, nullptr), ShapeParser::kEdge);
  EXPECT_TRUE(e.straight);
  EXPECT_EQ(e.start, (SPOINT{200, 80}));
  EXPECT_EQ(e.end, (SPOINT{200, 200}));
  EXPECT_EQ(e.control, (SPOINT{200, 140}));
  ASSERT_EQ(p->readShapeRecord(&e, nullptr), ShapeParser::kEdge);
  EXPECT_FALSE(e.straight);
  EXPECT_EQ(e.control, (SPOINT{220, 220}));
  EXPECT_EQ(e.end, (SPOINT{240, 200}));
  EXPECT_EQ(p->readShapeRecord(&e, nullptr), ShapeParser::kEnd);
  EXPECT_FALSE(p->failed());
}

TEST_F(ShapeParserTest, AStartOutsideTheDataIsCorruptMovieData) {
  auto p = parser({0, 0, 0}, MATRIX::identity(), 9);
  EXPECT_TRUE(host.isAborting());
  EXPECT_FALSE(p->readStyles());
}

}  // namespace
}  // namespace coreplayer
