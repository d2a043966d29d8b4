// The renderer's primitives and layers drawn on the software driver and read back from the presented
// frame: filled rectangles under the quality, outlines and segments as recorded, layers composited in
// place, rotated rectangle masks, nested masks, and stencil-then-cover fills by both rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "render/gl/programs/triangle_mesh.h"
#include "render/soft/blend.h"
#include "render/soft/filter_colour_matrix.h"
#include "tests/render/gl/renderer/renderer_test_world.h"

namespace coreplayer {
namespace {

using namespace host::gfx;

constexpr uint32_t kBlack = 0x000000FF, kRed = 0xFF0000FF;

class Primitives : public testing::StagePassWorld {
 protected:
  static std::vector<int64_t> drawArrays(const GLCallRecorder& r) {
    std::vector<int64_t> out;
    for (const GLCall& c : r.callsNamed("glDrawArrays"))
      for (size_t i = 0; i < 3; i++) out.push_back(c.intArg(i));
    return out;
  }
};

TEST_F(Primitives, AThreeRectangleClearedPassConfinesDrawingUntilItEnds) {
  begin();
  renderer->endPass();
  context->renderInterface()->lateFlags[0] = false;  // cleared rectangle by rectangle
  const SRECT rects[3] = {{0, 10, 0, 10}, {20, 30, 5, 15}, {40, 50, 30, 40}};
  ASSERT_TRUE(renderer->beginClearedPass(stage(), rects, 3, 0xFF00FF00));
  context->renderInterface()->lateFlags[0] = true;
  renderer->fillRect(SRECT{0, 64, 0, 48}, 0xFFFF0000);
  auto f = finish();
  EXPECT_EQ(count(f, kRed), 300) << "three 10 x 10 rectangles";
  EXPECT_EQ(f.pixel(5, 5), kRed);
  EXPECT_EQ(f.pixel(25, 10), kRed);
  EXPECT_EQ(f.pixel(45, 35), kRed);
  EXPECT_EQ(f.pixel(15, 20), kBlack);
  // After the pass the whole stage can be drawn again.
  begin();
  renderer->fillRect(SRECT{0, 64, 0, 48}, 0xFFFF0000);
  EXPECT_EQ(count(finish(), kRed), 64 * 48);
}

TEST_F(Primitives, FillRectScalesItsCoordinatesByTheQuality) {
  for (int32_t quality : {1, 2}) {
    renderer->setQuality(quality);
    begin();
    renderer->fillRect(SRECT{4, 20, 2, 12}, 0xFFFF0000);
    const auto f = finish();
    SCOPED_TRACE(quality);
    EXPECT_EQ(count(f, kRed), 16 * 10);
    EXPECT_EQ(f.pixel(4, 2), kRed);
    EXPECT_EQ(f.pixel(19, 11), kRed);
    EXPECT_EQ(f.pixel(20, 11), kBlack);
    EXPECT_EQ(f.pixel(19, 12), kBlack);
  }
}

TEST_F(Primitives, OutlinesAndSegmentsIssueTheirVertices) {
  begin();
  GPUSolidFill red;
  red.setColor(0xFFFF0000);
  DrawTransform t;
  GPULineStyle line;
  line.setWidth(4);
  {
    ASSERT_TRUE(renderer->setupFill(t, 2, &red, &line, 0));
    GLCallRecorder r;
    renderer->drawRectOutline(true, 10, 10, 30, 20);
    EXPECT_EQ(drawArrays(r), (std::vector<int64_t>{GL_LINE_LOOP, 0, 4}));
  }
  {
    ASSERT_TRUE(renderer->setupFill(t, 3, &red, &line, 0));
    GLCallRecorder r;
    renderer->drawRectOutline(false, 40, 30, 60, 44);
    EXPECT_EQ(drawArrays(r), (std::vector<int64_t>{GL_TRIANGLE_STRIP, 0, 18}));
    EXPECT_FALSE(renderer->attribute(1).enabled) << "the normals are switched off again";
  }
  const auto f = finish();
  // The hairline's corners and the stroke's sides.
  EXPECT_EQ(f.pixel(20, 10), kRed);
  EXPECT_EQ(f.pixel(20, 15), kBlack);
  EXPECT_EQ(f.pixel(50, 30), kRed);
  EXPECT_EQ(f.pixel(50, 37), kBlack);
}

TEST_F(Primitives, AZeroLengthSegmentDrawsNothing) {
  GPUSolidFill red;
  red.setColor(0xFFFF0000);
  DrawTransform t;
  GPULineStyle line;
  line.setWidth(6);
  begin();
  ASSERT_TRUE(renderer->setupFill(t, 3, &red, &line, 0));
  const float p[2] = {20, 20};
  renderer->drawLine(p, p, false);
  EXPECT_EQ(count(finish(), kRed), 0);
  begin();
  ASSERT_TRUE(renderer->setupFill(t, 3, &red, &line, 0));
  const float q[2] = {40, 20};
  renderer->drawLine(p, q, false);
  const auto f = finish();
  EXPECT_EQ(f.pixel(30, 20), kRed);
  EXPECT_EQ(f.pixel(30, 26), kBlack);
}

TEST_F(Primitives, WhichModesNeedALayer) {
  const bool expected[15] = {false, false, false, true,  true,  true, true, true,
                             true,  true,  true,  false, false, true, true};
  for (int32_t mode = 0; mode < 15; mode++) {
    EXPECT_EQ(renderer->blendModeNeedsLayer(nullptr, mode, false), expected[mode]) << mode;
    EXPECT_TRUE(renderer->blendModeNeedsLayer(nullptr, mode, true));
  }
}

// A layer as blend groups open it, a multisampled one (resolved before the target below is bound again, so
// that the composite reaches the target), and the smoothing layer at quality 2 (twice the size, its 2 x 2
// pixels a pixel) and 4 (multisampled): a rectangle's edge half a pixel into a row covers it half; each is
// composited in place.
TEST_F(Primitives, ALayerIsCompositedWhereItWasDrawn) {
  struct Case {
    const char* name;
    int32_t quality;
    int32_t samples;  // -1: the smoothing layer
  };
  for (const Case& c : {Case{"plain", 1, 0}, Case{"multisampled", 1, 4}, Case{"smoothing", 2, -1},
                        Case{"smoothing at quality 4", 4, -1}}) {
    renderer->setQuality(c.quality);
    begin();
    ASSERT_TRUE(c.samples < 0 ? renderer->beginSmoothingLayer() : renderer->beginLayer(nullptr, c.samples))
        << c.name;
    EXPECT_NE(renderer->currentTarget(), stage());
    // Pixels 10 to 20 across, 4 to 9 down, and at qualities above 1 half of row 9 (device units).
    const int32_t q = c.quality;
    GPUSolidFill red;
    red.setColor(0xFFFF0000);
    ASSERT_TRUE(renderer->setupFill(DrawTransform{}, 0, &red, nullptr, 0));
    renderer->drawQuad(float(10 * q), float(4 * q), float(20 * q), float(9 * q + q / 2));
    renderer->endLayer(1);
    EXPECT_EQ(renderer->currentTarget(), stage());
    const auto f = finish();
    EXPECT_EQ(count(f, kRed), 50) << c.name;
    EXPECT_EQ(f.pixel(10, 4), kRed) << c.name;
    EXPECT_EQ(f.pixel(19, 8), kRed) << c.name;
    EXPECT_EQ(f.pixel(15, 48 - 6), kBlack) << c.name << ": not mirrored";
    const uint32_t half = f.pixel(15, 9);
    if (q > 1)
      EXPECT_NEAR(int32_t(half >> 24), 128, 1) << c.name << ": half covered";
    else
      EXPECT_EQ(half, kBlack) << c.name;
  }
  renderer->setQuality(1);
}

// The world on a four-sample screen (a window of four render units a pixel) at quality 4.
class MultisampledStage : public Primitives {
 protected:
  void SetUp() override {
    view.scale = 4;
    Primitives::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    renderer->setQuality(4);
  }
};

// A clip is exact on a multisampled screen whatever draws under it: the software driver's multisampled
// scissor lets samples half a pixel before the box's low edges through, so while a clip is on, the draws'
// programs discard the fragments outside it. A fill, a texture copy, a fill blended from a copy of the
// destination, a clear and a filter's last pass, each over the whole stage under a clip of 20 x 12 pixels,
// change exactly those.
// A single-sampled target's programs do not discard.
TEST_F(MultisampledStage, AClipIsExactForEveryKindOfDraw) {
  ASSERT_NE(context->screenSet(), nullptr);
  ASSERT_EQ(context->screenSet()->appliedLevel(), 2);
  constexpr uint32_t kWhite = 0xFFFFFFFF;
  testing::PixelSource white(renderer, 2, 2, {kWhite, kWhite, kWhite, kWhite});
  GPUSolidFill fill;
  fill.setColor(0xFFFFFFFF);
  // The filter's last pass draws into the stage with a program of its own.
  testing::PixelSource whiteStage(renderer, 64, 48, std::vector<uint32_t>(64 * 48, kWhite));
  ColorMatrixFilterCore identity;
  identity.prepareMatrix();
  const struct {
    const char* name;
    std::function<void()> draw;
  } cases[] = {
      {"fill",
       [&] {
         renderer->fillRect(SRECT{0, 64, 0, 48}, 0xFFFFFFFF);
       }},
      {"texture copy",
       [&] {
         ASSERT_TRUE(
             renderer->setupTextureCopy(&white, GLRectF{0, 2, 0, 2}, GLRectF{0, 64, 0, 48}, nullptr, 1));
         renderer->drawUnitQuad();
         white.unbindSource(renderer, 0);
       }},
      {"difference",
       [&] {
         ASSERT_TRUE(renderer->setupFill(DrawTransform{}, 0, &fill, nullptr, 7));
         renderer->drawQuad(0, 0, 64 * 4, 48 * 4);
       }},
      {"clear", [&] { renderer->clearToColor(nullptr, 0xFFFFFFFF); }},
      {"filter",
       [&] {
         ASSERT_TRUE(renderer->applyFilters(&whiteStage, GLRectF{0, 64, 0, 48}, GLRectF{0, 64, 0, 48},
                                            &identity, nullptr, 1, 1));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    begin();
    EXPECT_EQ(renderer->targetSamples(), 4);
    EXPECT_EQ(renderer->targetFeatures(1), 0u) << "no clip";
    renderer->pushClip(SRECT{10, 30, 8, 20}, true);
    EXPECT_EQ(renderer->targetFeatures(1), kKeyClipDiscard);
    c.draw();
    renderer->popClip();
    const auto f = finish();
    EXPECT_EQ(count(f, kWhite), 20 * 12);
    for (int32_t y = 8; y < 20; y++) {
      EXPECT_EQ(f.pixel(9, y), kBlack) << y;
      EXPECT_EQ(f.pixel(30, y), kBlack) << y;
    }
    for (int32_t x = 10; x < 30; x++) {
      EXPECT_EQ(f.pixel(x, 7), kBlack) << x;
      EXPECT_EQ(f.pixel(x, 20), kBlack) << x;
    }
  }
}

TEST_F(Primitives, ASingleSampledTargetsClipIsTheScissorsAlone) {
  begin();
  EXPECT_EQ(renderer->targetSamples(), 0);
  renderer->pushClip(SRECT{10, 30, 8, 20}, true);
  EXPECT_EQ(renderer->targetFeatures(1), 0u);
  renderer->popClip();
  finish();
}

// A layer over a multisampled screen draws as finely as the screen: a rectangle's edge half a pixel into
// a row covers it half.
TEST_F(MultisampledStage, ALayerOverTheScreenIsMultisampled) {
  begin();
  ASSERT_TRUE(renderer->beginLayer(nullptr));
  EXPECT_EQ(renderer->targetSamples(), 4);
  GPUSolidFill red;
  red.setColor(0xFFFF0000);
  ASSERT_TRUE(renderer->setupFill(DrawTransform{}, 0, &red, nullptr, 0));
  renderer->drawQuad(10 * 4, 4 * 4, 20 * 4, 9 * 4 + 2);
  renderer->endLayer(1);
  const auto f = finish();
  EXPECT_EQ(count(f, kRed), 50);
  EXPECT_NEAR(int32_t(f.pixel(15, 9) >> 24), 128, 1) << "half covered";
}

TEST_F(Primitives, ATexturedPolygonNeedsThreeToSixteenPoints) {
  testing::TextureOwner src;
  float points[4 * 17] = {};
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  DrawTransform t;
  EXPECT_FALSE(renderer->drawTexturedPolygon(&src, t, 2, points, identity));
  EXPECT_FALSE(renderer->drawTexturedPolygon(&src, t, 17, points, identity));
}

TEST_F(Primitives, ARectangleMaskAt45DegreesClipsToTheRotatedRectangle) {
  begin();
  // A 20 x 20 square turned by 45 degrees about its corner, which sits at (32, 4).
  MATRIX m = MATRIX::rotation(45 << 16);
  m.tx = 32;
  m.ty = 4;
  renderer->beginRectMask(SRECT{0, 20, 0, 20}, &m);
  EXPECT_EQ(renderer->currentTarget()->activeBits, 0x40u);
  renderer->fillRect(SRECT{0, 64, 0, 48}, 0xFFFF0000);
  renderer->endMask();
  const auto f = finish();
  // The diamond's middle is inside; the corners of its bounding box are not.
  EXPECT_EQ(f.pixel(32, 18), kRed);
  EXPECT_EQ(f.pixel(32, 6), kRed);
  EXPECT_EQ(f.pixel(20, 6), kBlack);
  EXPECT_EQ(f.pixel(44, 30), kBlack);
  const int n = count(f, kRed);
  EXPECT_NEAR(n, 400, 30) << "the square's area";
}

TEST_F(Primitives, ARectangleMaskAt90DegreesOnlyScissors) {
  begin();
  MATRIX quarter;
  quarter.a = 0, quarter.b = 0x10000, quarter.c = -0x10000, quarter.d = 0;
  quarter.tx = 30;
  GLCallRecorder r;
  renderer->beginRectMask(SRECT{0, 10, 0, 20}, &quarter);
  EXPECT_TRUE(r.callsNamed("glDrawArrays").empty());
  renderer->fillRect(SRECT{0, 64, 0, 48}, 0xFFFF0000);
  renderer->endMask();
  const auto f = finish();
  EXPECT_EQ(count(f, kRed), 200);
  EXPECT_EQ(f.pixel(10, 0), kRed);
  EXPECT_EQ(f.pixel(29, 9), kRed);
}

TEST_F(Primitives, NestedMasksClipSevenDeepAndAnEighthOnlyByItsScissor) {
  begin();
  MATRIX m = MATRIX::rotation(45 << 16);
  m.tx = 32;
  m.ty = 2;
  // Seven rotated squares, each a little smaller; then an eighth, smaller again.
  for (int i = 0; i < 8; i++) {
    const int32_t side = 30 - 2 * i;
    renderer->beginRectMask(SRECT{0, side, 0, side}, &m);
  }
  EXPECT_EQ(renderer->currentTarget()->maskCount, 8);
  EXPECT_EQ(renderer->currentTarget()->maskBit, 0u) << "the eighth has no bit";
  renderer->fillRect(SRECT{0, 64, 0, 48}, 0xFFFF0000);
  for (int i = 0; i < 8; i++) renderer->endMask();
  const auto f = finish();
  // Inside the seventh square (side 18, diagonal about 25) and the eighth's bounding box.
  EXPECT_EQ(f.pixel(32, 14), kRed);
  // Outside the seventh diamond but inside its bounding box: clipped by the stencil.
  EXPECT_EQ(f.pixel(22, 5), kBlack);
  const int n = count(f, kRed);
  EXPECT_NEAR(n, 18 * 18, 30) << "the seventh square's area, the eighth clipping only by its box";
}

TEST_F(Primitives, StencilThenCoverFillsByNonZeroAndEvenOdd) {
  // A pentagram: its middle is wound twice, so the non-zero rule fills it and even-odd leaves it empty.
  std::vector<float> star;
  for (int i = 0; i < 5; i++) {
    const double a = -M_PI / 2 + i * 4 * M_PI / 5;
    star.push_back(float(32 + 20 * std::cos(a)));
    star.push_back(float(24 + 20 * std::sin(a)));
  }
  // A fan from the first point covers every winding of the closed path.
  std::vector<uint16_t> fan;
  for (uint16_t i = 1; i + 1 < 5; i++) fan.insert(fan.end(), {0, i, uint16_t(i + 1)});
  const float cover[8] = {0, 0, 64, 0, 0, 48, 64, 48};
  const uint16_t quad[6] = {0, 1, 2, 1, 2, 3};
  GPUSolidFill red;
  red.setColor(0xFFFF0000);
  DrawTransform t;
  for (bool evenOdd : {false, true}) {
    begin();
    renderer->beginStencilClear(evenOdd);
    ASSERT_TRUE(renderer->setupFill(t, 0, &red, nullptr, 0));
    renderer->drawIndexedTriangles(cover, nullptr, quad, 6);
    renderer->beginStencilWinding();
    ASSERT_TRUE(renderer->setupFill(t, 0, &red, nullptr, 0));
    renderer->drawIndexedTriangles(star.data(), nullptr, fan.data(), int32_t(fan.size()));
    renderer->beginStencilCover();
    ASSERT_TRUE(renderer->setupFill(t, 0, &red, nullptr, 0));
    renderer->drawIndexedTriangles(cover, nullptr, quad, 6);
    renderer->endStencilFill();
    const auto f = finish();
    SCOPED_TRACE(evenOdd);
    EXPECT_EQ(f.pixel(32, 24), evenOdd ? kBlack : kRed) << "the middle";
    EXPECT_EQ(f.pixel(32, 8), kRed) << "a point";
    EXPECT_EQ(f.pixel(2, 2), kBlack);
  }
}

// A GPU surface (red over blue) copied onto part of the stage, upright; a surface without a texture, or none,
// draws nothing.
TEST_F(Primitives, DrawSurfaceCopiesTheSurfacesTextureAndWithoutOneDrawsNothing) {
  auto canvas = context->createCanvas(16, 16, kPixelArgb32, kCanvasRenderTarget);
  auto* surface = dynamic_cast<GLRenderSurface*>(canvas.get());
  ASSERT_NE(surface, nullptr);
  const SRECT whole{0, 16, 0, 16};
  ASSERT_TRUE(renderer->beginClearedPass(surface, &whole, 1, 0xFF0000FF));
  renderer->fillRect(SRECT{0, 16, 0, 8}, 0xFFFF0000);
  renderer->endPass();

  begin();
  GLCallRecorder r;
  renderer->drawSurface(surface, GLRectF{0, 16, 0, 16}, GLRectF{8, 24, 8, 24}, nullptr);
  EXPECT_EQ(r.callsNamed("glDrawArrays").size(), 1u);
  auto f = finish();
  EXPECT_EQ(f.pixel(12, 10), kRed) << "the surface's top";
  EXPECT_EQ(f.pixel(12, 21), 0x0000FFFFu) << "its bottom";
  EXPECT_EQ(f.pixel(4, 4), kBlack);
  EXPECT_EQ(f.pixel(26, 12), kBlack);

  surface->release();
  ASSERT_EQ(surface->sampledTexture(), 0u);
  begin();
  r.clear();
  renderer->drawSurface(surface, GLRectF{0, 16, 0, 16}, GLRectF{8, 24, 8, 24}, nullptr);
  renderer->drawSurface(nullptr, GLRectF{0, 16, 0, 16}, GLRectF{8, 24, 8, 24}, nullptr);
  EXPECT_TRUE(r.callsNamed("glDrawArrays").empty());
  EXPECT_EQ(finish().pixel(12, 12), kBlack);
}

// Every mode over an opaque backdrop: the modes of the blend table against its arithmetic on the CPU, the
// modes drawn from a copy of the destination against the software blend of the same pixels.
TEST_F(Primitives, BlendModesFollowTheTableArithmetic) {
  const uint32_t backdrop = 0xFF4080C0;  // ARGB
  const uint32_t source = 0x80FF4020;    // half-transparent
  auto channel = [](uint32_t argb, int shift) { return float(argb >> shift & 0xFF) / 255; };
  for (int32_t mode = 1; mode <= 14; mode++) {
    SCOPED_TRACE(mode);
    begin();
    renderer->fillRect(SRECT{0, 64, 0, 48}, backdrop);
    GPUSolidFill fill;
    fill.setColor(source);
    DrawTransform t;
    ASSERT_TRUE(renderer->setupFill(t, 0, &fill, nullptr, mode));
    renderer->drawQuad(8, 8, 24, 24);
    const auto f = finish();
    const uint32_t got = f.pixel(16, 16);
    if (renderer->blendsThroughDestination(mode)) {
      const uint32_t a = source >> 24;
      auto premultiplied = [&](int shift) { return (source >> shift & 0xFF) * a / 255; };
      const uint32_t s = a << 24 | premultiplied(16) << 16 | premultiplied(8) << 8 | premultiplied(0);
      const uint32_t want =
          packPixel(blendPixel(expandPixel(s), expandPixel(backdrop), uint8_t(mode), nullptr));
      for (int i = 0; i < 4; i++) {
        const int shift = i == 3 ? 24 : 16 - 8 * i;
        EXPECT_NEAR(int(got >> (24 - 8 * i) & 0xFF), int(want >> shift & 0xFF), 1) << "channel " << i;
      }
      continue;
    }
    // The premultiplied source (mode 10 writes its alpha as its colour) and the backdrop.
    const float sa = channel(source, 24);
    float s[4] = {channel(source, 16) * sa, channel(source, 8) * sa, channel(source, 0) * sa, sa};
    if (mode == 10) s[0] = s[1] = s[2] = sa;
    const float d[4] = {channel(backdrop, 16), channel(backdrop, 8), channel(backdrop, 0), 1};
    const BlendRow& row = blendRow(mode);
    auto factor = [&](GLenum f, int i) -> float {
      switch (f) {
        case 0:
          return 0;
        case 1:
          return 1;
        case GL_SRC_ALPHA:
          return s[3];
        case 0x0303:
          return 1 - s[3];
        case GL_DST_COLOR:
          return d[i];
        case GL_ONE_MINUS_DST_COLOR:
          return 1 - d[i];
        case GL_ONE_MINUS_SRC_COLOR:
          return 1 - s[i];
        default:
          ADD_FAILURE() << "factor " << f;
          return 0;
      }
    };
    for (int i = 0; i < 4; i++) {
      const bool alpha = i == 3;
      const float a = s[i] * factor(alpha ? row.srcAlpha : row.srcRgb, i);
      const float b = d[i] * factor(alpha ? row.dstAlpha : row.dstRgb, i);
      const float v = !alpha && row.equation == GL_FUNC_REVERSE_SUBTRACT ? b - a : a + b;
      const int want = int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
      const int have = int(got >> (24 - 8 * i) & 0xFF);
      EXPECT_NEAR(have, want, 2) << "channel " << i;
    }
  }
}

TEST(TriangleMeshes, IndicesStopAtTheFirstInvalidOneAndKeepWholeTriangles) {
  testing::TextureOwner src;
  GPUBitmapFill fill;
  fill.source = &src;
  const float vertices[8] = {0, 0, 10, 0, 0, 10, 10, 10};
  const int32_t indices[7] = {0, 1, 2, 1, 9, 3, 2};
  TriangleRequest r{vertices, 4, indices, 7, nullptr, 0, 1, &fill};
  auto mesh = GPUTriangleMesh::create(&r);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->indices(), (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(mesh->vertexCount(), 4);
  EXPECT_EQ(mesh->memorySize(), 4 * 20 + 3 * 2);
  EXPECT_EQ(mesh->vertices()[4], 1.0f) << "t is 1 without coordinates";
  EXPECT_EQ(r.vertices, nullptr) << "the request is emptied";
  // No vertices or no fill: no mesh.
  TriangleRequest none{vertices, 0, nullptr, -1, nullptr, 0, 0, &fill};
  EXPECT_EQ(GPUTriangleMesh::create(&none), nullptr);
  TriangleRequest unfilled{vertices, 4, nullptr, -1, nullptr, 0, 0, nullptr};
  EXPECT_EQ(GPUTriangleMesh::create(&unfilled), nullptr);
}

TEST(TriangleMeshes, ManyVerticesAreExpandedWithoutAnIndexArray) {
  testing::TextureOwner src;
  GPUBitmapFill fill;
  fill.source = &src;
  std::vector<float> vertices(2 * 70000);
  for (size_t i = 0; i < vertices.size(); i++) vertices[i] = float(i);
  std::vector<float> uv(2 * 70000, 0.5f);
  std::vector<int32_t> indices(30);
  for (int i = 0; i < 30; i++) indices[size_t(i)] = 69000 + i;
  TriangleRequest r{vertices.data(), 70000, indices.data(), 30, uv.data(), 2, 0, &fill};
  auto mesh = GPUTriangleMesh::create(&r);
  ASSERT_NE(mesh, nullptr);
  EXPECT_TRUE(mesh->indices().empty());
  EXPECT_EQ(mesh->vertexCount(), 30);
  EXPECT_EQ(mesh->vertices()[0], float(2 * 69000));
  EXPECT_EQ(mesh->vertices()[2], 0.5f);
  EXPECT_EQ(mesh->vertices()[4], 1.0f);
  EXPECT_TRUE(mesh->fill().perVertexUvt);
  EXPECT_TRUE(mesh->fill().projective);
}

}  // namespace
}  // namespace coreplayer
