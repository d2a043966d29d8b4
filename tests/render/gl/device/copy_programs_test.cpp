// The copy programs on the software driver: which kinds build, the uniform cache (through the call
// recorder), the colour matrix's layout, and what the red-blue swap and the two-plane YUV conversion draw.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/host/gfx/gl_call_recorder.h"
#include "render/gl/device/gl_copy_programs.h"
#include "render/gl/device/gl_support.h"
#include "tests/render/gl/device/gl_test_world.h"

namespace coreplayer {
namespace {

using namespace host::gfx;

class CopyPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!testing::makeSoftwareContext(player, kEAGLRenderingAPIOpenGLES2, &why)) GTEST_SKIP() << why;
    const GLFunctions& g = gl();
    g.glGenTextures(1, &target);
    g.glBindTexture(GL_TEXTURE_2D, target);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glGenFramebuffers(1, &framebuffer);
    g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    ASSERT_EQ(g.glCheckFramebufferStatus(GL_FRAMEBUFFER), GL_FRAMEBUFFER_COMPLETE);
    g.glViewport(0, 0, kWidth, kHeight);
  }
  void TearDown() override {
    if (!player.context) return;
    programs.release();
    gl().glDeleteFramebuffers(1, &framebuffer);
    gl().glDeleteTextures(1, &target);
    for (GLuint t : sources) gl().glDeleteTextures(1, &t);
    EAGLContext::setCurrentContext(nullptr);
  }
  // A source texture on `unit`, nearest filtering.
  GLuint source(GLenum format, int32_t width, int32_t height, const uint8_t* texels, int32_t unit) {
    const GLFunctions& g = gl();
    GLuint t = 0;
    g.glGenTextures(1, &t);
    g.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    g.glBindTexture(GL_TEXTURE_2D, t);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE, texels);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g.glActiveTexture(GL_TEXTURE0);
    sources.push_back(t);
    return t;
  }
  // The whole target as one quad of the whole source.
  void drawWhole(int32_t kind, const GLColourMatrix* matrix = nullptr, int32_t blackLevel = 0) {
    const float projection[4] = {2.0f / kWidth, -2.0f / kHeight, -1, 1};
    const GLQuadVertex quad[4] = {
        {0, 0, 0, 0}, {kWidth, 0, 1, 0}, {0, kHeight, 0, 1}, {kWidth, kHeight, 1, 1}};
    programs.drawQuad(projection, quad, matrix, 0, kind, blackLevel);
  }
  std::vector<uint8_t> readBack() {
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    gl().glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  static constexpr int32_t kWidth = 2;
  static constexpr int32_t kHeight = 1;
  testing::TestPlatformPlayer player;
  GLCopyProgramSet programs;
  GLuint target = 0;
  GLuint framebuffer = 0;
  std::vector<GLuint> sources;
};

TEST_F(CopyPrograms, TheDefinedKindsBuildAndTheOthersHaveNoProgram) {
  for (int32_t kind : {0, 1, 3, 4, 9, 12, 13}) EXPECT_NE(programs.program(kind), 0u) << "kind " << kind;
  EXPECT_NE(programs.program(3), programs.program(0)) << "kind 3 has its own program object";
  EXPECT_EQ(programs.samplerCount(9), 2);
  EXPECT_EQ(programs.samplerCount(12), 3);
  EXPECT_EQ(programs.program(2), 0u) << "no rectangle textures in OpenGL ES";
  const char* extensions = reinterpret_cast<const char*>(gl().glGetString(GL_EXTENSIONS));
  EXPECT_EQ(programs.program(14) != 0, glHasExtension(extensions, "GL_OES_EGL_image_external"));
  for (int32_t kind : {5, 6, 15, -1, 16}) EXPECT_EQ(programs.program(kind), 0u) << "kind " << kind;
  // A released set compiles again on first use.
  const GLuint before = programs.program(1);
  programs.release();
  EXPECT_EQ(gl().glIsProgram(before), GL_FALSE);
  EXPECT_NE(programs.program(1), 0u);
}

TEST_F(CopyPrograms, UniformsGoOutOnlyWhenTheyChange) {
  const uint8_t yuv[4] = {0, 0, 0, 0};
  source(GL_LUMINANCE, 2, 1, yuv, 0);
  source(GL_LUMINANCE_ALPHA, 1, 1, yuv, 1);
  GLColourMatrix matrix;
  matrix.matrix[0] = 1;
  GLCallRecorder recorder;
  drawWhole(kCopyTwoPlaneYUV, &matrix, 16);
  drawWhole(kCopyTwoPlaneYUV, &matrix, 16);
  EXPECT_EQ(recorder.callsNamed("glUniform4f").size(), 1u) << "the same projection twice";
  EXPECT_EQ(recorder.callsNamed("glUniformMatrix4fv").size(), 1u);
  EXPECT_EQ(recorder.callsNamed("glGetUniformLocation").size(), 4u) << "proj, mat, s0, s1: looked up once";
  const GLuint program = programs.program(kCopyTwoPlaneYUV);
  const GLint s0 = gl().glGetUniformLocation(program, "s0");
  const GLint s1 = gl().glGetUniformLocation(program, "s1");
  bool s0Unit0 = false, s1Unit1 = false;
  for (const GLCall& c : recorder.callsNamed("glUniform1i")) {
    s0Unit0 |= c.intArg(0) == s0 && c.intArg(1) == 0;
    s1Unit1 |= c.intArg(0) == s1 && c.intArg(1) == 1;
    EXPECT_TRUE(c.intArg(0) == s0 || c.intArg(0) == s1);
  }
  EXPECT_TRUE(s0Unit0 && s1Unit1);
  EXPECT_EQ(recorder.callsNamed("glDrawElements").size(), 2u);
  recorder.clear();
  drawWhole(5);
  EXPECT_TRUE(recorder.callsNamed("glDrawElements").empty()) << "kind 5 draws nothing";
  EXPECT_TRUE(recorder.callsNamed("glUseProgram").empty());
}

TEST(CopyProgramMatrix, TheFourthColumnRemovesTheBlackLevelAndCentresChroma) {
  GLColourMatrix record;
  for (int32_t i = 0; i < 9; i++) record.matrix[i] = float(i + 1);  // rows (1 2 3) (4 5 6) (7 8 9)
  float m[16];
  GLCopyProgramSet::uniformMatrix(record, 16, m);
  const float expected[16] = {1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, -0.0625f, -0.5f, -0.5f, 0};
  for (int32_t i = 0; i < 16; i++) EXPECT_FLOAT_EQ(m[i], expected[i]) << i;
  GLCopyProgramSet::uniformMatrix(record, 0, m);
  EXPECT_FLOAT_EQ(m[12], 0);
}

TEST_F(CopyPrograms, TheSwapKindExchangesRedAndBlue) {
  const uint8_t redThenBlue[8] = {255, 0, 0, 255, 0, 0, 255, 255};
  source(GL_RGBA, 2, 1, redThenBlue, 0);
  gl().glBindTexture(GL_TEXTURE_2D, sources.back());
  drawWhole(kCopyPlain);
  EXPECT_EQ(readBack(), std::vector<uint8_t>(redThenBlue, redThenBlue + 8));
  drawWhole(kCopySwapRedBlue);
  const std::vector<uint8_t> swapped = {0, 0, 255, 255, 255, 0, 0, 255};
  EXPECT_EQ(readBack(), swapped);
}

TEST_F(CopyPrograms, TwoPlaneYUVGivesTheBT601Colours) {
  // Two luma samples over one chroma pair (U in the red byte, V in alpha).
  const uint8_t luma[2] = {81, 145};
  const uint8_t chroma[2] = {90, 240};
  source(GL_LUMINANCE, 2, 1, luma, 0);
  source(GL_LUMINANCE_ALPHA, 1, 1, chroma, 1);
  // Columns: luma's, V's, U's contributions to red, green and blue; the record holds them by rows.
  GLColourMatrix bt601;
  const float rows[9] = {1.164f, 1.596f, 0, 1.164f, -0.813f, -0.391f, 1.164f, 0, 2.018f};
  std::copy(rows, rows + 9, bt601.matrix);
  drawWhole(kCopyTwoPlaneYUV, &bt601, 16);
  const std::vector<uint8_t> pixels = readBack();
  for (int32_t x = 0; x < 2; x++) {
    const double y = luma[x] / 255.0 - 16.0 / 256.0;
    const double u = chroma[0] / 255.0 - 0.5;
    const double v = chroma[1] / 255.0 - 0.5;
    const double expected[3] = {1.164 * y + 1.596 * v, 1.164 * y - 0.813 * v - 0.391 * u,
                                1.164 * y + 2.018 * u};
    for (int32_t c = 0; c < 3; c++) {
      const double want = std::clamp(expected[c], 0.0, 1.0) * 255.0;
      EXPECT_NEAR(pixels[size_t(x) * 4 + size_t(c)], want, 2.0) << "pixel " << x << " channel " << c;
    }
  }
}

}  // namespace
}  // namespace coreplayer
