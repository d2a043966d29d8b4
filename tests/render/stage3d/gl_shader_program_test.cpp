#include "render/stage3d/gl_shader_program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "render/stage3d/glsl_shader_builder.h"
#include "tests/render/stage3d/support/agal_assembler.h"
#include "tests/render/stage3d/support/gl_world.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;

const char* kVertexText =
    "attribute highp vec4 a0;\n"
    "uniform highp vec4 tint;\n"
    "varying highp vec4 v0;\n";
const char* kVertexBody = "v0 = tint;\ngl_Position = a0;\n";
const char* kFragmentBody = "gl_FragColor = v0;\n";

class ShaderProgram : public GlWorld {
 protected:
  void SetUp() override {
    GlWorld::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(use(2));
  }
  static std::unique_ptr<GlShaderProgram> textProgram(const char* fragmentBody = kFragmentBody) {
    GlslShaderBuilder b;
    b.appendDeclarations(0, kVertexText);
    b.appendBody(0, kVertexBody);
    b.appendDeclarations(1, "varying highp vec4 v0;\n");
    b.appendBody(1, fragmentBody);
    b.addAttributeBinding(0, "a0");
    return b.buildGlProgram();
  }
};

TEST_F(ShaderProgram, SameTextAtTwoAddressesTakesTwoCacheEntries) {
  std::unique_ptr<GlShaderProgram> p = textProgram();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->program(), 0u);
  char first[] = "tint";
  char second[] = "tint";
  ASSERT_NE(static_cast<void*>(first), static_cast<void*>(second));
  const float v[4] = {1, 0, 0, 1};
  EXPECT_TRUE(p->setUniform4fv(first, v, 1));
  EXPECT_TRUE(p->setUniform4fv(first, v, 1));
  EXPECT_EQ(p->cachedLocationCount(), 1);
  EXPECT_TRUE(p->setUniform4fv(second, v, 1));
  EXPECT_EQ(p->cachedLocationCount(), 2);
  EXPECT_FALSE(p->setUniform4fv("absent", v, 1)) << "a negative location sets nothing";
  EXPECT_EQ(p->cachedLocationCount(), 2);
  EXPECT_TRUE(p->hasUniform(first));
  EXPECT_FALSE(p->hasUniform("absent"));
  p->setLocationCacheEnabled(false);
  EXPECT_EQ(p->cachedLocationCount(), 0);
  EXPECT_TRUE(p->setUniform4fv(first, v, 1));
  EXPECT_EQ(p->cachedLocationCount(), 0);
}

TEST_F(ShaderProgram, BodiesWithoutDeclarationsAreWrappedInMain) {
  GlslShaderBuilder b;
  b.appendBody(1, "gl_FragColor = vec4(1.0);\n");
  EXPECT_EQ(b.shader(1).state, GlslShaderBuilder::kText);
  b.appendDeclarations(0, "attribute highp vec4 a0;\n");
  b.appendBody(0, "gl_Position = a0;\n");
  std::unique_ptr<GlShaderProgram> p = b.buildGlProgram();
  ASSERT_NE(p, nullptr) << "the fragment body alone is not a shader: it compiles only inside void main() {}";
  EXPECT_NE(p->program(), 0u);
}

TEST_F(ShaderProgram, NoTextBuildsAProgramWithoutGlProgram) {
  GlslShaderBuilder b;
  std::unique_ptr<GlShaderProgram> p = b.buildGlProgram();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->program(), 0u);
  EXPECT_FALSE(p->hasUniform("tint"));
  EXPECT_EQ(p->constantLocations(), nullptr);
}

TEST_F(ShaderProgram, FailedCompileOrLinkBuildsNone) {
  EXPECT_EQ(textProgram("gl_FragColor = undeclared;\n"), nullptr) << "a compile failure";
  // A varying the vertex shader does not write: compiles, fails to link.
  GlslShaderBuilder b;
  b.appendDeclarations(0, "attribute highp vec4 a0;\n");
  b.appendBody(0, "gl_Position = a0;\n");
  b.appendDeclarations(1, "varying highp vec4 v9;\n");
  b.appendBody(1, "gl_FragColor = v9;\n");
  EXPECT_EQ(b.buildGlProgram(), nullptr) << "a link failure";
}

TEST_F(ShaderProgram, TranslatedProgramsTableTheirConstantLocations) {
  for (bool indirect : {false, true}) {
    SCOPED_TRACE(indirect);
    const Bytes vertex = assembleText(
        false, 1,
        indirect ? "mov vt0, vc[va0.x+2]\nadd op, vt0, vc7\nmov v0, vc9" : "add op, va0, vc7\nmov v0, vc9");
    const Bytes fragment = assembleText(true, 1, "add oc, v0, fc5");
    AgalProgramSummary vs = summaryOf(vertex), fs = summaryOf(fragment);
    GlslShaderBuilder b;
    ASSERT_TRUE(b.translateAgalDefault(0, vertex.data(), vertex.size(), &vs));
    ASSERT_TRUE(b.translateAgalDefault(1, fragment.data(), fragment.size(), &fs));
    std::unique_ptr<GlShaderProgram> p = b.buildGlProgram();
    ASSERT_NE(p, nullptr);
    const int32_t* t = p->constantLocations();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[0] >= 0, indirect) << "vcarrr";
    EXPECT_EQ(t[1], 5) << "the highest fragment constant";
    EXPECT_GE(t[GlShaderProgram::kFragmentConstantBase + 5], 0);
    EXPECT_LT(t[GlShaderProgram::kFragmentConstantBase + 4], 0);
    EXPECT_GE(t[GlShaderProgram::kVertexConstantBase + 7], 0);
    EXPECT_GE(t[GlShaderProgram::kVertexConstantBase + 9], 0);
    if (indirect) {
      EXPECT_EQ(t[202], 249) << "every element of the array";
      EXPECT_GE(t[GlShaderProgram::kVertexConstantBase + 0], 0);
    } else {
      EXPECT_EQ(t[202], 9);
      EXPECT_LT(t[GlShaderProgram::kVertexConstantBase + 8], 0);
    }
    EXPECT_EQ(t[GlShaderProgram::kYflipEntry], host::gfx::gl().glGetUniformLocation(p->program(), "yflip"));
    EXPECT_GE(t[GlShaderProgram::kYflipEntry], 0);
    EXPECT_EQ(p->cachedLocationCount(), 0) << "translated programs look up without the cache";
  }
}

TEST(ShaderProgramBase, BaseSettersFormVectors) {
  // The base forms as the GPU renderer's own programs inherit them.
  struct Recorder : GpuShaderProgram {
    bool setUniform4fv(const char*, const float* v, int32_t count) override {
      last.assign(v, v + 4);
      lastCount = count;
      return true;
    }
    bool hasUniform(const char*) override { return true; }
    bool use() override { return true; }
    bool unuse() override { return true; }
    std::vector<float> last;
    int32_t lastCount = 0;
  } r;
  const uint8_t rgba[4] = {255, 0, 51, 102};
  r.setUniformColor("c", rgba);
  EXPECT_EQ(r.last, (std::vector<float>{1.0f, 0.0f, 0.2f, 0.4f}));
  r.setUniform2f("c", 3, 4);
  EXPECT_EQ(r.last, (std::vector<float>{3, 4, 0, 0}));
  const float m[16] = {};
  r.setUniformMatrix4("m", m, 2);
  EXPECT_EQ(r.lastCount, 8);
  EXPECT_STREQ(r.constantRegisterName(true, 12).name, "fc12");
  EXPECT_STREQ(r.constantRegisterName(false, 249).name, "vc249");
}

}  // namespace
}  // namespace stage3d_testing
