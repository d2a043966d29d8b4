// Draw set-up: the uniform values a draw loads (through a recording program), the blend-mode resolution
// and the blend table (as recorded), and the set-ups drawing on the software driver (texture copies under
// flip-y, gradients, bitmaps).
#include "render/gl/programs/draw_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "player/movie/node/scale9.h"
#include "render/gl/renderer/gl_gradient_texture.h"
#include "tests/render/gl/renderer/renderer_test_world.h"

namespace coreplayer {
namespace {

using namespace host::gfx;

// Remembers every value loaded, by name.
class RecordingProgram final : public GpuShaderProgram {
 public:
  bool setUniform4fv(const char* name, const float* v, int32_t count) override {
    values[name].assign(v, v + 4 * count);
    return true;
  }
  bool setUniform3fv(const char* name, const float* v, int32_t count) override {
    values[name].assign(v, v + 3 * count);
    return true;
  }
  bool setUniform1f(const char* name, float x) override {
    values[name] = {x};
    return true;
  }
  bool setUniformMatrix3(const char* name, const float* v, int32_t count) override {
    values[name].assign(v, v + 9 * count);
    return true;
  }
  bool setUniformMatrix4(const char* name, const float* v, int32_t count) override {
    values[name].assign(v, v + 16 * count);
    return true;
  }
  bool hasUniform(const char*) override { return true; }
  bool use() override { return true; }
  bool unuse() override { return true; }
  std::map<std::string, std::vector<float>> values;
};

void expectNear(const std::vector<float>& got, const std::vector<float>& want, float eps = 1e-5f) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], want[i], eps) << "component " << i;
}

TEST(DrawUniforms, SolidColourIsPremultiplied) {
  RecordingProgram p;
  GLRenderer::setSolidColorUniform(p, 0x80FF0000);
  expectNear(p.values["u_solidColor"], {0.50196f, 0, 0, 0.50196f});
}

TEST(DrawUniforms, ColourTransforms) {
  ColorTransform alpha;
  alpha.alphaMul = 128;
  alpha.updateFlags();
  RecordingProgram a;
  GLRenderer::setColorTransformUniforms(a, &alpha);
  EXPECT_EQ(a.values.size(), 1u);
  expectNear(a.values["u_alpha_scale"], {0.5f});

  ColorTransform red;
  red.redAdd = 255;
  red.updateFlags();
  RecordingProgram r;
  GLRenderer::setColorTransformUniforms(r, &red);
  expectNear(r.values["u_ct_scale"], {1, 1, 1, 1});
  expectNear(r.values["u_ct_bias"], {255 / 256.0f, 0, 0, 0});

  RecordingProgram none;
  GLRenderer::setColorTransformUniforms(none, nullptr);
  expectNear(none.values["u_ct_scale"], {1, 1, 1, 1});
  expectNear(none.values["u_ct_bias"], {0, 0, 0, 0});
  // A negative alpha multiplier is no alpha-only transform.
  ColorTransform negative;
  negative.alphaMul = -10;
  negative.updateFlags();
  EXPECT_FALSE(scalesOnlyAlpha(negative));
}

TEST(DrawUniforms, DegenerateGradientMatricesAreMendedBeforeInversion) {
  const float model[6] = {1, 0, 0, 1, 0, 0};
  RecordingProgram linear;
  const float lm[6] = {4, 0, 0, 0, 8, 0};
  GLRenderer::setGradientTextureMatrix(linear, lm, model, false, true, false);
  const auto& l = linear.values["u_textureMatrix"];
  ASSERT_EQ(l.size(), 16u);
  EXPECT_FLOAT_EQ(l[0], 0.25f);
  EXPECT_FLOAT_EQ(l[5], 1.0f);  // d became 1
  EXPECT_FLOAT_EQ(l[12], -2.0f);
  RecordingProgram radial;
  const float rm[6] = {0, 0, 0, 2, 0, 0};
  GLRenderer::setGradientTextureMatrix(radial, rm, model, false, false, true);
  EXPECT_FLOAT_EQ(radial.values["u_textureMatrix"][0], 1e6f);  // a became 1e-6
  EXPECT_FLOAT_EQ(radial.values["u_textureMatrix"][5], 0.5f);
  // The rule is the radial type's only: a focal gradient inverts the singular matrix to the identity.
  RecordingProgram focal;
  GLRenderer::setGradientTextureMatrix(focal, rm, model, false, false, false);
  EXPECT_FLOAT_EQ(focal.values["u_textureMatrix"][0], 1.0f);
  EXPECT_FLOAT_EQ(focal.values["u_textureMatrix"][5], 1.0f);
}

// A fragment takes the gradient's value at its pixel's top-left corner: half a pixel (1 device unit at
// quality 2) up and to the left, in object space through a plain fill's model and directly for world
// positions.
TEST(DrawUniforms, GradientsAreTakenAtThePixelCorner) {
  const float model[6] = {2, 0, 0, 2, 10, 6};  // object units to device units (x2)
  const float gm[6] = {2, 0, 0, 4, 0, 0};
  RecordingProgram plain, world, rotated;
  GLRenderer::setGradientTextureMatrix(plain, gm, model, false, true, false, 1);
  // Object (x, y) maps to (x / 2, y / 4); the corner lies 0.5 object units before the fragment.
  EXPECT_FLOAT_EQ(plain.values["u_textureMatrix"][12], -0.25f);
  EXPECT_FLOAT_EQ(plain.values["u_textureMatrix"][13], -0.125f);
  GLRenderer::setGradientTextureMatrix(world, gm, model, true, true, false, 1);
  // Device (x, y) maps to ((x - 10) / 4, (y - 6) / 8); the corner lies 1 device unit before.
  EXPECT_FLOAT_EQ(world.values["u_textureMatrix"][12], -2.5f - 0.25f);
  EXPECT_FLOAT_EQ(world.values["u_textureMatrix"][13], -0.75f - 0.125f);
  // Under a quarter turn the device's (-1, -1) is the object's (-0.5, +0.5).
  const float quarter[6] = {0, 2, -2, 0, 0, 0};
  GLRenderer::setGradientTextureMatrix(rotated, gm, quarter, false, true, false, 1);
  EXPECT_FLOAT_EQ(rotated.values["u_textureMatrix"][12], -0.25f);
  EXPECT_FLOAT_EQ(rotated.values["u_textureMatrix"][13], 0.125f);
}

TEST(DrawUniforms, YuvMatricesFollowTheSourceKind) {
  struct Case {
    uint32_t kind;
    float rv, gu, gv, bu, y, yOffset;
  } cases[] = {
      {0x80, 1.7927409f, -0.213249f, -0.532909f, 2.1124020f, 1.164383f, -0.0625f},
      {0x100, 1.7941070f, -0.257984f, -0.542583f, 2.0787051f, 1.164383f, -0.0625f},
      {0x200, 1.59375f, -0.377792f, -0.810381f, 2.0263391f, 1.164383f, -0.0625f},
      {0x180, 1.7927409f, -0.213249f, -0.532909f, 2.1124020f, 1.164383f, -0.0625f},
      {0, 1.5960270f, -0.391762f, -0.812967f, 2.0172300f, 1.164383f, -0.0625f},
      {0x400, 1.5960270f, -0.391762f, -0.812967f, 2.0172300f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    RecordingProgram p;
    GLRenderer::setYuvUniforms(p, c.kind);
    SCOPED_TRACE(c.kind);
    expectNear(p.values["u_yuvtorgb"], {c.y, 0, c.rv, c.y, c.gu, c.gv, c.y, c.bu, 0});
    expectNear(p.values["u_yuvoffset"], {c.yOffset, -0.5f, -0.5f});
  }
}

TEST(DrawUniforms, MipLevelEstimate) {
  // Halvings 0, identity model and fill: S = 1, level 0.
  GPUBitmapFill f;
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  EXPECT_EQ(GLRenderer::bitmapLevelEstimate(0, identity, f), 0);
  // Drawn at a quarter of its size: S = 1 / 16, two levels coarser; each halving of the quality one more.
  const float quarter[6] = {0.25f, 0, 0, 0.25f, 0, 0};
  EXPECT_EQ(GLRenderer::bitmapLevelEstimate(0, quarter, f), 2);
  EXPECT_EQ(GLRenderer::bitmapLevelEstimate(2, quarter, f), 4);
  // Twice its size: one level finer (the arithmetic shift rounds down).
  const float twice[6] = {2, 0, 0, 2, 0, 0};
  EXPECT_EQ(GLRenderer::bitmapLevelEstimate(0, twice, f), -1);
}

TEST(DrawUniforms, ScaleNineRecords) {
  Scale9Info s;
  s.init(MATRIX::scale(0x20000, 0x20000), false);
  s.grid = SRECT{10, 30, 20, 40};
  s.regions[4] = MATRIX::scale(0x30000, 0x10000);
  s.regions[4].tx = 7;
  RecordingProgram p;
  MATRIX mapping = MATRIX::translation(5, 6);
  GLRenderer::setScale9Uniforms(p, s, &mapping);
  expectNear(p.values["s9_inner"], {10, 20, 30, 40});
  const auto& slices = p.values["s9_slice"];
  ASSERT_EQ(slices.size(), 9u * 16);
  EXPECT_EQ(slices[4 * 16 + 0], 3.0f);
  EXPECT_EQ(slices[4 * 16 + 5], 1.0f);
  EXPECT_EQ(slices[4 * 16 + 12], 7.0f);
  EXPECT_EQ(slices[4 * 16 + 15], 1.0f);
  EXPECT_EQ(p.values["s9_toRoot"][0], 2.0f) << "the outer matrix";
  EXPECT_EQ(p.values["s9_composite"][0], 1.0f) << "the inner matrix";
  EXPECT_EQ(p.values["s9_mapping"][12], 5.0f);
  EXPECT_EQ(p.values["s9_mapping"][13], 6.0f);
  RecordingProgram none;
  GLRenderer::setScale9Uniforms(none, s, nullptr);
  EXPECT_EQ(none.values.count("s9_mapping"), 0u);
}

TEST(BlendModes, NestingResolution) {
  BlendNesting n;
  EXPECT_EQ(effectiveBlendMode(nullptr, 4), 4);
  EXPECT_EQ(effectiveBlendMode(&n, 4), 4);
  n.count = 1;
  n.ids[1] = 9;
  n.modes[1] = 7;
  EXPECT_EQ(effectiveBlendMode(&n, 1), 7);
  n.count = 2;
  n.ids[1] = n.ids[2] = 5;
  n.modes[1] = 0;
  n.modes[2] = 3;
  EXPECT_EQ(effectiveBlendMode(&n, 1), 3);
  EXPECT_EQ(effectiveBlendMode(&n, 2), 2);  // asking for a layer or more keeps the request
  // The innermost entry of another group is the run: an outer group's mode does not reach in.
  n.ids[1] = 4;
  n.modes[1] = 8;
  n.modes[2] = 0;
  EXPECT_EQ(effectiveBlendMode(&n, 1), 1);
}

class DrawSetup : public testing::StagePassWorld {
 protected:
  static std::vector<int64_t> ints(const GLCall& c) {
    std::vector<int64_t> out;
    for (size_t i = 0; i < c.args.size(); i++) out.push_back(c.intArg(i));
    return out;
  }
};

TEST_F(DrawSetup, TheBlendTableSendsEachRowOnce) {
  struct Row {
    int32_t mode;
    std::vector<int64_t> equation, funcs;
  };
  const int64_t one = 1, zero = 0, isa = 0x0303, dc = GL_DST_COLOR, idc = GL_ONE_MINUS_DST_COLOR;
  const int64_t add = GL_FUNC_ADD, sub = GL_FUNC_REVERSE_SUBTRACT;
  const Row rows[] = {
      {1, {add, add}, {one, isa, one, isa}},
      {2, {add, add}, {one, isa, one, isa}},
      {3, {add, add}, {dc, isa, one, isa}},
      {4, {add, add}, {one, one, one, one}},
      {5, {add, add}, {one, one, one, one}},
      {6, {add, add}, {dc, isa, one, isa}},
      {7, {add, add}, {idc, GL_ONE_MINUS_SRC_COLOR, one, isa}},
      {8, {add, add}, {one, one, one, one}},
      {9, {sub, add}, {one, one, one, one}},
      {10, {add, add}, {idc, isa, one, isa}},
      {11, {add, add}, {zero, GL_SRC_ALPHA, zero, GL_SRC_ALPHA}},
      {12, {add, add}, {zero, isa, zero, isa}},
      {13, {add, add}, {dc, isa, one, isa}},
      {14, {add, add}, {one, isa, one, isa}},
  };
  for (const Row& row : rows) {
    renderer->resetGLState();
    GLCallRecorder r;
    renderer->applyBlendMode(row.mode);
    SCOPED_TRACE(row.mode);
    auto eq = r.callsNamed("glBlendEquationSeparate");
    auto fn = r.callsNamed("glBlendFuncSeparate");
    ASSERT_EQ(eq.size(), 1u);
    ASSERT_EQ(fn.size(), 1u);
    EXPECT_EQ(ints(eq[0]), row.equation);
    EXPECT_EQ(ints(fn[0]), row.funcs);
    EXPECT_EQ(r.callsNamed("glEnable").size(), 1u);
  }
  for (int32_t before : {1, 14}) {
    renderer->resetGLState();
    renderer->applyBlendMode(before);
    GLCallRecorder r;
    renderer->applyBlendMode(2);
    EXPECT_TRUE(r.calls().empty()) << before;
  }
  {
    GLCallRecorder r;
    renderer->applyBlendMode(0);
    ASSERT_EQ(r.calls().size(), 1u);
    EXPECT_EQ(r.calls()[0].name, "glDisable");
    EXPECT_EQ(r.calls()[0].intArg(0), int64_t{GL_BLEND});
  }
  {
    renderer->applyBlendMode(1);
    GLCallRecorder r;
    renderer->applyBlendMode(15);
    EXPECT_EQ(r.callsNamed("glDisable").size(), 1u);
    auto fn = r.callsNamed("glBlendFuncSeparate");
    ASSERT_EQ(fn.size(), 1u);
    EXPECT_EQ(ints(fn[0]), (std::vector<int64_t>{0, 0, 0, 0}));
    EXPECT_EQ(renderer->blendId(), 0);
    EXPECT_FALSE(renderer->blendEnabled());
  }
}

TEST_F(DrawSetup, TheGlyphBlendModeIsTheNestingsEffectiveMode) {
  BlendNesting n;
  n.count = 1;
  n.ids[1] = 3;
  n.modes[1] = 8;
  renderer->setGlyphBlendMode(&n, 1);
  EXPECT_EQ(renderer->glyphBlendMode(), 8);
  renderer->setGlyphBlendMode(nullptr, 1);
  EXPECT_EQ(renderer->glyphBlendMode(), 1);
}

TEST_F(DrawSetup, AHairlineAtQualityTwoScaleModeSixIsOnePixelWide) {
  renderer->setQuality(2);
  GPULineStyle line;
  line.setWidth(20);
  line.scaleMode = 6;
  const float model[6] = {1, 0, 0, 1, 0, 0};
  GLCallRecorder r;
  RecordingProgram p;
  GLRenderer::setStrokeUniforms(p, model, 2, 2, line);
  auto w = r.callsNamed("glLineWidth");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_DOUBLE_EQ(w[0].floatArg(0), 1.0);
  EXPECT_TRUE(p.values.empty());
  // An expanded stroke gets its half width and, as a miter, the limit.
  line.setMiterLimit(3 * 256);
  GLRenderer::setStrokeUniforms(p, model, 2, 4, line);
  expectNear(p.values["u_halfStrokeWidth"], {1.0f});  // max(0.5 x 20 x 0.1, 0.5 x 2)
  expectNear(p.values["u_miterLimit"], {3.0f});
  expectNear(p.values["u_normalMatrix"], {1, 0, 0, 1});
}

using testing::PixelSource;

TEST_F(DrawSetup, FlipYCopiesTextureRowZeroToTheBottom) {
  // Two rows: row 0 red, row 1 blue.
  PixelSource src(renderer, 2, 2, {0xFF0000FF, 0xFF0000FF, 0x0000FFFF, 0x0000FFFF});
  PixelSource dst(renderer, 8, 8, std::vector<uint32_t>(64, 0));
  GLRenderTarget* t = renderer->acquireTarget(true, 8, 8);
  t->attach(dst.texture().name(), 8, 8);
  ASSERT_TRUE(t->begin(renderer, true));
  ASSERT_TRUE(renderer->pushTarget(t));
  ASSERT_TRUE(renderer->setupTextureCopy(&src, GLRectF{0, 2, 0, 2}, GLRectF{0, 8, 0, 8}, nullptr, 0));
  renderer->drawUnitQuad();
  renderer->popTarget();
  t->end(renderer);
  renderer->returnTarget(t);
  const auto px = readTexture(dst.texture().name(), 8, 8);  // GL's row 0, the bottom, first
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[2], 0);
  EXPECT_EQ(px[4 * 8 * 7 + 2], 255) << "the top row is the source's row 1";
  EXPECT_EQ(px[4 * 8 * 7 + 0], 0);
}

TEST_F(DrawSetup, DrawIntoCopiesASourceUnderAMatrixAndTransform) {
  PixelSource src(renderer, 2, 2, std::vector<uint32_t>(4, 0x00FF00FF));
  PixelSource dst(renderer, 8, 8, std::vector<uint32_t>(64, 0x000000FF));
  // 2 x 2 pixels become 4 x 4 at (2, 1), in the texture's rows as uploaded.
  MATRIX m = MATRIX::scale(0x20000, 0x20000);
  m.tx = 2;
  m.ty = 1;
  ColorTransform half;
  half.alphaMul = 128;
  half.updateFlags();
  for (int32_t quality : {1, 2}) {
    renderer->setQuality(quality);
    ASSERT_TRUE(dst.texture().fill(renderer, SRECT{0, 8, 0, 8}, 0xFF000000));
    ASSERT_TRUE(dst.texture().drawInto(renderer, &src, m, &half));
    const auto px = readTexture(dst.texture().name(), 8, 8);
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        const uint8_t* p = &px[size_t(4 * (8 * y + x))];
        const bool inside = x >= 2 && x < 6 && y >= 1 && y < 5;
        SCOPED_TRACE(::testing::Message() << "quality " << quality << " at " << x << ", " << y);
        EXPECT_EQ(p[0], 0);
        // Half-transparent green over opaque black.
        EXPECT_NEAR(p[1], inside ? 128 : 0, 1);
        EXPECT_EQ(p[3], 255);
      }
  }
}

}  // namespace
}  // namespace coreplayer
