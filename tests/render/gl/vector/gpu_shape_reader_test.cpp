// Shape records read into GPU shapes: style arrays and their fill and line records, style blocks as parts,
// missing bitmaps, the focal clamp, overruns and unknown fill types, and glyphs.
#include "render/gl/vector/gpu_shape_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/player/movie/bit_writer.h"
#include "tests/player/movie/shape_records.h"
#include "tests/render/gl/renderer/renderer_test_world.h"

namespace coreplayer {
namespace {

// Style arrays of one solid fill (RGB) and no line styles.
const std::vector<uint8_t> kOneRedFill = {1, 0x00, 0xFF, 0x00, 0x00, 0};

// A square of fill 1 with its corner at (x, y), appended to `r`.
ShapeRecords& square(ShapeRecords&& r, int32_t x, int32_t y, int32_t size) {
  return r.style(-1, 1, -1, true, x, y).line(size, 0).line(0, size).line(-size, 0).line(0, -size);
}

std::vector<uint8_t> squareShape(const std::vector<uint8_t>& arrays) {
  std::vector<uint8_t> bytes = arrays;
  square(ShapeRecords(1, 0), 0, 0, 1000).endInto(&bytes);
  return bytes;
}

struct ReadResult {
  std::unique_ptr<GPUShapeGroup> group;
  bool parserError;
};

ReadResult read(GPUShapeReader& reader, const std::vector<uint8_t>& bytes, int32_t version = 1,
                bool lineStyle2 = false) {
  SwfBitParser p;
  p.attach(bytes.data(), 0, int32_t(bytes.size()));
  GPUShapeBuilder builder;
  GPUShapeSource source{&p, version, false, false};
  auto group = reader.readShape(builder, source, lineStyle2, false);
  return {std::move(group), p.error};
}

TEST(GPUShapeReaderTest, ASquareOfOneFillIsOnePartWithItsStyle) {
  GPUShapeReader reader;
  ReadResult r = read(reader, squareShape(kOneRedFill));
  ASSERT_NE(r.group, nullptr);
  ASSERT_EQ(r.group->parts().size(), 1u);
  const GPUShape& part = *r.group->parts()[0];
  EXPECT_EQ(part.edges().size(), 4u);
  ASSERT_EQ(part.fillGroups().size(), 1u);
  EXPECT_TRUE(part.fillGroups()[0]->evenOdd());  // the movie fills by the even-odd rule
  EXPECT_EQ(part.fillGroups()[0]->trapezoids().size(), 1u);
  auto* fill = dynamic_cast<GPUSolidFill*>(part.fillStyle(1));
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->color, 0xFFFF0000u);
  EXPECT_GT(r.group->cost(), 0);
}

TEST(GPUShapeReaderTest, TwoStyleBlocksGiveTwoPartsAndTheSecondStartsAtTheOriginWithoutFill) {
  std::vector<uint8_t> bytes = kOneRedFill;
  square(ShapeRecords(1, 0), 300, 300, 100)
      .newStyles({1, 0x00, 0x00, 0xFF, 0x00, 0}, 1, 0)
      .line(500, 0)
      .endInto(&bytes);
  GPUShapeReader reader;
  ReadResult r = read(reader, bytes);
  ASSERT_NE(r.group, nullptr);
  ASSERT_EQ(r.group->parts().size(), 2u);
  const GPUShape& second = *r.group->parts()[1];
  ASSERT_EQ(second.edges().size(), 1u);
  EXPECT_EQ(second.edges()[0].x0, 0);
  EXPECT_EQ(second.edges()[0].y0, 0);
  EXPECT_TRUE(second.fillGroups().empty());
  EXPECT_EQ(dynamic_cast<GPUSolidFill*>(second.fillStyle(1))->color, 0xFF00FF00u);
}

TEST(GPUShapeReaderTest, FillStyleRecords) {
  // A bitmap fill (type 0x41, clipped and smoothed) naming character 7; an identity matrix record.
  const std::vector<uint8_t> bitmap = {0x41, 7, 0, 0x00};
  const std::vector<uint8_t> focal = {0x13, 0x00, 0x12, 0x00, 0xFF, 0x00, 0x00,
                                      0xFF, 0x00, 0x00, 0xFF, 0x00, 0x01};
  GPUShapeReader reader;
  {
    SwfBitParser p;
    p.attach(bitmap.data(), 0, int32_t(bitmap.size()));
    auto fill = reader.readFillStyle({&p, 1, false, false});
    auto* solid = dynamic_cast<GPUSolidFill*>(fill.get());
    ASSERT_NE(solid, nullptr) << "a missing bitmap draws solid red";
    EXPECT_EQ(solid->color, kGPUMissingBitmapColor);
  }
  auto held = std::make_shared<testing::TextureOwner>();
  testing::TextureOwner& texture = *held;
  uint16_t asked = 0;
  reader.setBitmapResolver([&](uint16_t id, bool* hasAlpha) -> std::shared_ptr<GLTextureSource> {
    asked = id;
    *hasAlpha = true;
    return held;
  });
  {
    SwfBitParser p;
    p.attach(bitmap.data(), 0, int32_t(bitmap.size()));
    auto fill = reader.readFillStyle({&p, 1, false, false});
    auto* b = dynamic_cast<GPUBitmapFill*>(fill.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(asked, 7);
    EXPECT_EQ(b->source, &texture);
    EXPECT_EQ(b->repeat, 0);
    EXPECT_TRUE(b->smooth);
    EXPECT_TRUE(b->hasTransparency);
  }
  {
    // Focal radial: identity matrix, pad, linear RGB, two stops, then a focal point of 1.0 (256 in 8.8).
    SwfBitParser p;
    p.attach(focal.data(), 0, int32_t(focal.size()));
    auto fill = reader.readFillStyle({&p, 1, false, false});
    auto* g = dynamic_cast<GPUGradientFill*>(fill.get());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->gradient.type, 2);
    EXPECT_EQ(g->gradient.count, 2);
    EXPECT_EQ(g->gradient.focalRatio, 0.9765625f);
  }
  {
    const std::vector<uint8_t> unknown = {0x20, 0, 0, 0};
    SwfBitParser p;
    p.attach(unknown.data(), 0, int32_t(unknown.size()));
    EXPECT_EQ(reader.readFillStyle({&p, 1, false, false}), nullptr);
  }
}

// A style's matrix is a bit field that ends inside a byte; the records after the style arrays start at the
// next byte whatever bits it left.
TEST(GPUShapeReaderTest, FillMatricesLeaveTheRecordsAfterThemIntact) {
  BitWriter scaled;  // a scale of 2 and a translation of (-3, 5)
  scaled.put(1, 1).put(19, 5).putSigned(2 << 16, 19).putSigned(2 << 16, 19);
  scaled.put(0, 1).put(4, 5).putSigned(-3, 4).putSigned(5, 4);
  std::vector<uint8_t> gradient = {1, 0x10};
  gradient.insert(gradient.end(), scaled.bytes().begin(), scaled.bytes().end());
  gradient.insert(gradient.end(), {0x02, 0, 0xFF, 0, 0, 255, 0, 0, 0xFF, 0});
  std::vector<uint8_t> bitmap = {1, 0x41, 7, 0};
  bitmap.insert(bitmap.end(), scaled.bytes().begin(), scaled.bytes().end());
  bitmap.push_back(0);
  std::vector<uint8_t> bareBitmap = {1, 0x43, 7, 0, 0x00, 0};
  for (const std::vector<uint8_t>* arrays : {&gradient, &bitmap, &bareBitmap}) {
    GPUShapeReader reader;
    ReadResult r = read(reader, squareShape(*arrays));
    ASSERT_NE(r.group, nullptr);
    EXPECT_EQ(r.group->parts()[0]->edges().size(), 4u);
    EXPECT_NE(r.group->parts()[0]->fillStyle(1), nullptr);
  }
}

TEST(GPUShapeReaderTest, OverrunsAndUnknownFillTypesGiveNoShape) {
  GPUShapeReader reader;
  // A 0xFF count without its two bytes.
  ReadResult truncated = read(reader, {0xFF});
  EXPECT_EQ(truncated.group, nullptr);
  EXPECT_TRUE(truncated.parserError);
  // An unknown fill type.
  EXPECT_EQ(read(reader, squareShape({1, 0x30, 0xFF, 0, 0, 0})).group, nullptr);
  // A fill array claiming three entries that ends after the first.
  ReadResult cut = read(reader, {3, 0x00, 0xFF, 0x00, 0x00});
  EXPECT_EQ(cut.group, nullptr);
  EXPECT_TRUE(cut.parserError);
}

TEST(GPUShapeReaderTest, ExtendedLineStylesReadCapsJoinMiterAndFill) {
  // Width 40; start cap square (2), join miter (2), has fill, no horizontal scale; end cap none (1); miter
  // limit 3.0; a solid fill with alpha.
  const std::vector<uint8_t> bytes = {40, 0, 0b10101100, 0x01, 0x00, 0x03, 0x00, 0x11, 0x22, 0x33, 0x80};
  SwfBitParser p;
  p.attach(bytes.data(), 0, int32_t(bytes.size()));
  GPUShapeReader reader;
  auto line = reader.readLineStyle({&p, 4, false, false}, true);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->width, 40.0f);
  EXPECT_EQ(line->startCap, kGPUCapSquare);
  EXPECT_EQ(line->endCap, kGPUCapNone);
  EXPECT_EQ(line->join, kGPUJoinMiter);
  EXPECT_EQ(line->miterLimit, 3.0f);
  EXPECT_EQ(line->scaleMode, kGPUNoHorizontalScale);
  auto* fill = dynamic_cast<GPUSolidFill*>(line->fill.get());
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->color, 0x80112233u);
  EXPECT_FALSE(p.error);
}

TEST(GPUShapeReaderTest, AGlyphReadsAsOneShapeWithoutStyles) {
  std::vector<uint8_t> bytes;
  ShapeRecords(1, 0)
      .style(1, -1, -1, true, 0, 0)
      .line(500, 0)
      .curve(250, 250, -250, 250)
      .line(0, -500)
      .endInto(&bytes);
  SwfBitParser p;
  p.attach(bytes.data(), 0, int32_t(bytes.size()));
  GPUShapeBuilder builder;
  GPUShapeReader reader;
  auto glyph = reader.readGlyph(builder, p, false);
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(glyph->fillStyle(1), nullptr);
  EXPECT_FALSE(glyph->hasLineGroups());
  ASSERT_EQ(glyph->fillGroups().size(), 1u);
  EXPECT_FALSE(glyph->fillGroups()[0]->evenOdd());
  EXPECT_FALSE(glyph->fillGroups()[0]->trapezoids().empty());
}

// A morph shape body from the offset field on: one morph fill (red to blue), no line styles, a 1000-twip
// square whose end state is moved by (400, 200) and half as wide.
std::vector<uint8_t> morphSquare(const std::vector<uint8_t>& fills) {
  std::vector<uint8_t> body = fills;
  body.push_back(0);  // no line styles
  square(ShapeRecords(1, 0), 0, 0, 1000).endInto(&body);
  auto offset = uint32_t(body.size());
  ShapeRecords(0, 0)
      .moveTo(400, 200)
      .line(500, 0)
      .line(0, 500)
      .curve(-250, 0, -250, 0)
      .line(0, -500)
      .endInto(&body);
  std::vector<uint8_t> bytes = {uint8_t(offset), uint8_t(offset >> 8), uint8_t(offset >> 16),
                                uint8_t(offset >> 24)};
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

TEST(GPUShapeReaderTest, MorphShapesReadBothStatesInLockstep) {
  const std::vector<uint8_t> redToBlue = {1, 0x00, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF};
  std::vector<uint8_t> bytes = morphSquare(redToBlue);
  SwfBitParser p;
  p.attach(bytes.data(), 0, int32_t(bytes.size()));
  GPUShapeBuilder builder;
  GPUPathRecorder recorder(&builder);
  GPUShapeReader reader;
  auto group = reader.readMorphShape(recorder, {&p, 3, false, false, 10}, false, false);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->parts().size(), 1u);
  GPURecordedShape& shape = *group->parts()[0];
  // A move, three lines and a curve (the end state's third edge is curved).
  EXPECT_EQ(std::count(shape.commands().begin(), shape.commands().end(), uint8_t(kPathCurve)), 1);
  ASSERT_TRUE(shape.ensureShape(1));
  SRECT box{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
  for (const GPUEdge& e : shape.currentShape()->edges()) {
    box.xmin = std::min({box.xmin, e.x0, e.x1});
    box.xmax = std::max({box.xmax, e.x0, e.x1});
    box.ymin = std::min({box.ymin, e.y0, e.y1});
    box.ymax = std::max({box.ymax, e.y0, e.y1});
  }
  EXPECT_EQ(box.xmin, 400);
  EXPECT_EQ(box.xmax, 900);
  EXPECT_EQ(box.ymin, 200);
  EXPECT_EQ(box.ymax, 700);
  auto* fill = dynamic_cast<GPUSolidFill*>(shape.currentShape()->fillStyle(1));
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->color, 0xFF0000FFu);
  // A missing bitmap in a morph fill draws solid blue.
  const std::vector<uint8_t> bitmap = {1, 0x42, 9, 0, 0x00, 0x00};
  bytes = morphSquare(bitmap);
  SwfBitParser q;
  q.attach(bytes.data(), 0, int32_t(bytes.size()));
  group = reader.readMorphShape(recorder, {&q, 3, false, false, 10}, false, false);
  ASSERT_NE(group, nullptr);
  ASSERT_TRUE(group->parts()[0]->ensureShape(0));
  auto* blue = dynamic_cast<GPUSolidFill*>(group->parts()[0]->currentShape()->fillStyle(1));
  ASSERT_NE(blue, nullptr);
  EXPECT_EQ(blue->color, kGPUMissingMorphBitmapColor);
  EXPECT_EQ(group->parts()[0]->currentShape()->edges().size(), 4u) << "the records after the matrices";
  // An end-record offset past the tag gives no shape.
  bytes[3] = 0x7F;
  SwfBitParser r;
  r.attach(bytes.data(), 0, int32_t(bytes.size()));
  EXPECT_EQ(reader.readMorphShape(recorder, {&r, 3, false, false, 10}, false, false), nullptr);
}

}  // namespace
}  // namespace coreplayer
