// Shader sampling and output (nearest, bilinear, streams, the output formats and their bounds) and shader
// fills painted through the rasteriser.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "render/soft/raster_context.h"
#include "render/soft/shader_fill.h"
#include "render/soft/shader_interpreter.h"
#include "render/soft/shader_sampling.h"
#include "render/soft/surface_canvas.h"
#include "thread_workers.h"

namespace coreplayer {
namespace {

using I = ShaderInstruction;

int32_t fbits(float f) {
  return std::bit_cast<int32_t>(f);
}

ShaderProgram build(int32_t registers, std::vector<I> body) {
  body.insert(body.begin(), I{kShaderHeader, 0, 0, 0, int32_t(body.size() + 1), 0, registers, 0});
  std::vector<uint8_t> bytes = encodeShaderProgram(body);
  ShaderProgram p;
  EXPECT_EQ(loadShaderProgram(bytes.data(), bytes.size(), &p), ShaderLoadStatus::kOk);
  return p;
}

uint32_t format(uint32_t type, uint32_t count, int32_t rowDistance) {
  return type | count << 4 | static_cast<uint32_t>(rowDistance) << 8;
}

// One 8-bit output pixel from a program; slot 1 is a 6 x 1 8-bit texture whose red is 10, 20, ... 60.
struct OnePixel {
  explicit OnePixel(std::vector<I> body, uint32_t outFormat = format(0, 4, 16)) {
    for (int i = 0; i < 6; i++) {
      texture[i * 4 + 2] = uint8_t(10 * (i + 1));
      texture[i * 4 + 3] = 255;
    }
    desc[0] = {4, 1, outFormat, out};
    desc[1] = {6, 1, format(0, 4, 24), texture};
    shader = std::make_unique<ShaderInterpreter>(build(8, std::move(body)), desc);
    shader->setPixelIo(ShaderSampler::instance());
    shader->run(1, 1, 1);
  }
  uint8_t out[64] = {};
  uint8_t texture[24] = {};
  ShaderTextureDescriptor desc[16] = {};
  std::unique_ptr<ShaderInterpreter> shader;
};

std::vector<I> sampleAt(float x, bool bilinear) {
  return {
      {kShaderConstant, 0, 0, 0, 4, 0, 0, fbits(x)},
      {kShaderConstant, 0, 0, 0, 5, 0, 0, fbits(0.5f)},
      {kShaderConstant, 0, 0, 0, 3, 0, 0, fbits(1.0f)},
      {kShaderSample, uint8_t(bilinear ? 1 : 0), 8, 1, 0, 4, 5, 0},  // red only
      {kShaderOutput, 0, 15, 0, 0, 0, 0, 0},
      {kShaderNextGroup},
  };
}

TEST(ShaderSampling, NearestAndBilinearTexels) {
  struct Case {
    float x;
    bool bilinear;
    uint8_t red;
  } cases[] = {
      {-3.0f, false, 10}, {11.0f, false, 60}, {3.5f, false, 40},  // clamped to the first and last column
      {3.5f, true, 40},   {4.0f, true, 45},                       // a texel centre, and half way to the next
      {5.9f, true, 60},                                           // the last column has no right neighbour
  };
  for (const Case& k : cases) {
    OnePixel p(sampleAt(k.x, k.bilinear));
    EXPECT_EQ(p.out[2], k.red) << k.x << (k.bilinear ? " bilinear" : " nearest");
  }
}

TEST(ShaderSampling, SixteenBitTexturesHaveNoBilinearForm) {
  uint16_t texture[4] = {0, 0, 65535, 65535};
  std::vector<I> body = {
      {kShaderConstant, 0, 0, 0, 0, 0, 0, fbits(0.25f)},
      {kShaderConstant, 0, 0, 0, 3, 0, 0, fbits(1.0f)},
      {kShaderSample, 1, 8, 1, 0, 4, 5, 0},
      {kShaderOutput, 0, 15, 0, 0, 0, 0, 0},
      {kShaderSample, 0, 8, 1, 0, 4, 5, 0},
      {kShaderOutput, 0, 15, 0, 0, 0, 0, 0},
      {kShaderNextGroup},
  };
  uint8_t out[8] = {};
  ShaderTextureDescriptor desc[16] = {};
  desc[0] = {2, 1, format(0, 4, 8), out};
  desc[1] = {1, 1, format(1, 4, 8), reinterpret_cast<uint8_t*>(texture)};
  ShaderInterpreter s(build(8, body), desc);
  s.setPixelIo(ShaderSampler::instance());
  s.run(1, 1, 1);
  EXPECT_EQ(out[2], 64);   // unchanged 0.25
  EXPECT_EQ(out[6], 255);  // nearest: 65535 reads as 257.0, clamped to the alpha
}

TEST(ShaderSampling, OutputFormatsAndMasks) {
  // Alpha 0.5 and red 0.8: red is clamped to the alpha (premultiplied) and both store 128.
  OnePixel half({{kShaderConstant, 0, 0, 0, 0, 0, 0, fbits(0.8f)},
                 {kShaderConstant, 0, 0, 0, 3, 0, 0, fbits(0.5f)},
                 {kShaderOutput, 0, 15, 0, 0, 0, 0, 0},
                 {kShaderNextGroup}});
  EXPECT_EQ(half.out[2], 128);
  EXPECT_EQ(half.out[3], 128);
  // Without the alpha bit the alpha is 255 and the alpha register becomes 1.0.
  OnePixel noAlpha({{kShaderConstant, 0, 0, 0, 3, 0, 0, fbits(0.2f)},
                    {kShaderConstant, 0, 0, 0, 2, 0, 0, fbits(0.4f)},
                    {kShaderOutput, 0, 14, 0, 0, 0, 0, 0},
                    {kShaderNextGroup}});
  EXPECT_EQ(noAlpha.out[3], 255);
  EXPECT_EQ(noAlpha.out[0], 102);
  EXPECT_EQ(noAlpha.shader->regFloat(3, 0), 1.0f);
  // A float output of three components with mask 8 writes (red, 0, 0).
  OnePixel floats({{kShaderConstant, 0, 0, 0, 0, 0, 0, fbits(0.75f)},
                   {kShaderConstant, 0, 0, 0, 1, 0, 0, fbits(0.5f)},
                   {kShaderOutput, 0, 8, 0, 0, 0, 0, 0},
                   {kShaderNextGroup}},
                  format(2, 3, 48));
  float f[3];
  std::memcpy(f, floats.out, sizeof f);
  EXPECT_EQ(f[0], 0.75f);
  EXPECT_EQ(f[1], 0.0f);
  EXPECT_EQ(f[2], 0.0f);
}

TEST(ShaderSampling, StreamsAndOutputBounds) {
  // Slot 1 is a stream: lane i reads pixel i of the group, and the cursor moves on by a group. Two outputs
  // per group into a 3-pixel row stop at its end.
  uint8_t stream[32] = {};
  for (int i = 0; i < 8; i++) {
    stream[i * 4 + 2] = uint8_t(30 * i);
    stream[i * 4 + 3] = 255;
  }
  uint8_t out[40];
  std::memset(out, 0xEE, sizeof out);
  std::vector<I> body = {
      {kShaderSample, 0, 9, 1, 0, 0, 0, 0},
      {kShaderOutput, 0, 9, 0, 0, 0, 0, 0},
      {kShaderOutput, 0, 9, 0, 0, 0, 0, 0},
      {kShaderNextGroup},
  };
  ShaderTextureDescriptor desc[16] = {};
  desc[0] = {3, 1, format(0, 4, 12), out};
  desc[1] = {8, 1, format(0, 4, 32), stream};
  ShaderInterpreter s(build(8, body), desc);
  s.slot(1).flags |= ShaderCoordinateSlot::kStream;
  s.setPixelIo(ShaderSampler::instance());
  s.run(2, 1, 2);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[6], 30);
  EXPECT_EQ(out[10], 0);     // the second output of the group, lane 0
  EXPECT_EQ(out[14], 0xEE);  // lane 1 would pass the row: not written
}

class ShaderPlayer : public RasterPlayer {
 public:
  void flagContentError() override {}
  int32_t contentVersion() const override { return 10; }
};

// (x / 16, y / 16, 0, alpha) from the pixel's shader-space coordinates.
std::vector<I> coordinateProgram(float alpha) {
  return {
      {kShaderCoordX, 0, 0, 0, 0, 0, 0, 0},
      {kShaderCoordY, 0, 0, 0, 1, 0, 0, 0},
      {kShaderConstant, 0, 0, 0, 4, 0, 0, fbits(1.0f / 16)},
      {3, 0, 0, 0, 0, 4, 0, 0},
      {3, 0, 0, 0, 1, 4, 1, 0},
      {kShaderConstant, 0, 0, 0, 2, 0, 0, fbits(0.0f)},
      {kShaderConstant, 0, 0, 0, 3, 0, 0, fbits(alpha)},
      {kShaderOutput, 0, 15, 0, 0, 0, 0, 0},
      {kShaderNextGroup},
  };
}

struct ShaderScene {
  explicit ShaderScene(float alpha, int32_t width = 8, int32_t height = 2, RasterWorkers* workers = nullptr)
      : canvas(width, height, 2), shader(build(8, coordinateProgram(alpha)), desc) {
    r.setPlayer(&player);
    r.workers = workers;
    r.attach(&canvas, nullptr, 1);
    r.beginPaint();
    r.setBackground(0xFFFFFFFF, false, nullptr, 0);
    ShaderInterpreter* instances[1] = {&shader};
    fill.setShader(nullptr, MATRIX{}, instances, 1);
    fill.shaderFill->inverse = MATRIX{};
    fill.build(&r);
    for (int i = 0; i < 2; i++) {
      int32_t x = i ? width : 0;
      CURVE::setLine(&edges[i].curve, {x, 0}, {x, height});
      edges[i].curve.isLine = 1;
      edges[i].isLine = true;
      edges[i].kind = REdge::kEvenOdd;
      edges[i].dir = 1;
      edges[i].fillA = &fill;
      edges[i].next = i ? nullptr : &edges[1];
    }
    r.addEdges(&edges[0], &fill, 0);
  }
  ShaderPlayer player;
  MemoryCanvas canvas;
  ShaderTextureDescriptor desc[16] = {};
  ShaderInterpreter shader;
  RRaster r;
  RColor fill;
  REdge edges[2];
};

TEST(ShaderFill, IdentityMappingSamplesPixelCentres) {
  ShaderScene s(1.0f);
  EXPECT_EQ(s.fill.mode, 1);
  EXPECT_EQ(s.fill.shaderFill->offsetX, 0);
  EXPECT_EQ(s.fill.shaderFill->offsetY, 0);
  s.r.flush();
  for (int32_t x : {0, 3, 4, 7}) {
    uint32_t red = uint32_t(std::nearbyint((x + 0.5) / 16 * 255)),
             green = uint32_t(std::nearbyint(1.5 / 16 * 255));
    EXPECT_EQ(*s.canvas.pixel32(x, 1), 0xFF000000u | red << 16 | green << 8) << x;
  }
}

TEST(ShaderFill, OutputAlwaysBlendsOverTheBackground) {
  ShaderScene s(0.5f);
  s.r.flush();
  // Red and green 0.5 / 16 (8 of 255) at alpha 0.5 over white: 8 + 255 x 128 / 256 = 135; blue 0 -> 127.
  EXPECT_EQ(*s.canvas.pixel32(0, 0), 0xFF87877Fu);
}

TEST(ShaderFill, BandsWithoutInstancesOfTheirOwnShareTheMainOne) {
  ThreadWorkers workers(8);
  ShaderScene one(0.5f, 96, 96);
  one.r.flush();
  ShaderScene banded(0.5f, 96, 96, &workers);
  banded.r.flush();
  EXPECT_GT(workers.posts, 0);
  size_t diff = 0;
  for (int32_t y = 0; y < 96; y++) {
    for (int32_t x = 0; x < 96; x++) diff += *one.canvas.pixel32(x, y) != *banded.canvas.pixel32(x, y);
  }
  EXPECT_EQ(diff, 0u);
  EXPECT_EQ(*banded.canvas.pixel32(95, 95), *one.canvas.pixel32(95, 95));
}

// Calls of the row routine by lane count.
int laneCalls[4] = {};
template <int L>
void countRow(ShaderInterpreter&) {
  laneCalls[L - 1]++;
}

TEST(ShaderFill, SpansRunFourLanesThenTheRest) {
  ShaderScene s(1.0f);
  s.shader.setRowRoutine(4, countRow<4>);
  s.shader.setRowRoutine(2, countRow<2>);
  s.shader.setRowRoutine(3, countRow<3>);
  RPixel out[8];
  runShaderSpan(&s.fill, 0, 6, out);
  EXPECT_EQ(laneCalls[3], 1);
  EXPECT_EQ(laneCalls[1], 1);
  runShaderSpan(&s.fill, 0, 3, out);
  EXPECT_EQ(laneCalls[2], 1);
  EXPECT_EQ(laneCalls[3], 1);
}

}  // namespace
}  // namespace coreplayer
