// The fragment programs of the table drawn by their GL programs over a 16 × 16 quad on the software GL
// driver, against the reference evaluator: within one level a channel, and the cleared colour exactly where
// the reference discards.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/stage3d/agal_summary.h"
#include "render/stage3d/glsl_shader_builder.h"
#include "tests/render/stage3d/support/agal_assembler.h"
#include "tests/render/stage3d/support/agal_reference.h"
#include "tests/render/stage3d/support/gl_world.h"
#include "tests/render/stage3d/support/program_table.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;
using namespace host::gfx;

constexpr int32_t kTextureSize = 8;
const uint8_t kCleared[4] = {0, 128, 255, 255};
const Vec4 kConstants[4] = {{0.5f, 0.25f, 0.5f, 1.0f},
                            {0.3f, 0.6f, 0.25f, 0.5f},
                            {0.2f, 0.4f, 0.25f, 0.1f},
                            {2.0f, 0.5f, 4.0f, 3.0f}};

class GlslDraws : public GlWorld {
 protected:
  static std::vector<uint8_t> texturePixels() {
    std::vector<uint8_t> t(4 * kTextureSize * kTextureSize);
    for (int32_t y = 0; y < kTextureSize; y++)
      for (int32_t x = 0; x < kTextureSize; x++) {
        uint8_t* p = &t[4 * (y * kTextureSize + x)];
        p[0] = uint8_t(x * 36);
        p[1] = uint8_t(y * 36);
        p[2] = uint8_t(((x ^ y) & 7) * 30);
        p[3] = uint8_t(255 - x * 20);
      }
    return t;
  }

  // Draws the quad with `program`: attribute `positionLocation` the corners, `colourLocation` (s, t, 0.25,
  // 0.75) or a constant colour; returns the 16 × 16 pixels, bottom row first.
  std::vector<uint8_t> draw(GlShaderProgram& program, GLuint positionLocation, GLuint colourLocation,
                            const float* constantColour = nullptr) {
    const GLFunctions& g = gl();
    g.glClearColor(kCleared[0] / 255.0f, kCleared[1] / 255.0f, kCleared[2] / 255.0f, kCleared[3] / 255.0f);
    g.glClear(GL_COLOR_BUFFER_BIT);
    program.use();
    program.setUniform1f("yflip", 1.0f);
    for (int32_t i = 0; i < 4; i++)
      program.setUniform4fv(program.constantRegisterName(true, i).name, kConstants[i].data(), 1);
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glActiveTexture(GL_TEXTURE0);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    const std::vector<uint8_t> pixels = texturePixels();
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTextureSize, kTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   pixels.data());
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Two triangles: position (x, y, 0.5, 1), colour (s, t, 0.25, 0.75).
    const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    std::vector<float> position, colour;
    for (auto& c : corners) {
      position.insert(position.end(), {c[0] * 2 - 1, c[1] * 2 - 1, 0.5f, 1.0f});
      if (constantColour) {
        colour.insert(colour.end(), constantColour, constantColour + 4);
      } else {
        colour.insert(colour.end(), {c[0], c[1], 0.25f, 0.75f});
      }
    }
    GLuint buffers[2];
    g.glGenBuffers(2, buffers);
    const std::vector<float>* data[2] = {&position, &colour};
    const GLuint locations[2] = {positionLocation, colourLocation};
    for (int32_t i = 0; i < 2; i++) {
      g.glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
      g.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data[i]->size() * sizeof(float)), data[i]->data(),
                     GL_STATIC_DRAW);
      g.glVertexAttribPointer(locations[i], 4, GL_FLOAT, GL_FALSE, 0, nullptr);
      g.glEnableVertexAttribArray(locations[i]);
    }
    g.glDrawArrays(GL_TRIANGLES, 0, 6);
    std::vector<uint8_t> out(4 * kSize * kSize);
    g.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    for (GLuint l : locations) g.glDisableVertexAttribArray(l);
    g.glBindBuffer(GL_ARRAY_BUFFER, 0);
    g.glDeleteBuffers(2, buffers);
    g.glDeleteTextures(1, &texture);
    program.unuse();
    return out;
  }

  // The pair's program in the dialect, with the attribute locations its bindings gave.
  std::unique_ptr<GlShaderProgram> build(const Bytes& vertex, const Bytes& fragment, int32_t dialect,
                                         std::vector<GlslBinding>& attributes) {
    AgalProgramPair pair{};
    AgalErrorReport report;
    if (!validateProgramPair(pair, fragment.data(), fragment.size(), vertex.data(), vertex.size(), 5,
                             report)) {
      ADD_FAILURE() << "the pair does not validate";
      return nullptr;
    }
    GlslShaderBuilder b;
    if (!b.translateAgal(0, vertex.data(), vertex.size(), &pair.vertex, nullptr, nullptr, false, dialect) ||
        !b.translateAgal(1, fragment.data(), fragment.size(), &pair.fragment, nullptr, nullptr, false,
                         dialect)) {
      ADD_FAILURE() << "not translated";
      return nullptr;
    }
    attributes = b.attributeBindings();
    return b.buildGlProgram();
  }
};

TEST_F(GlslDraws, FragmentProgramsMatchTheReference) {
  const std::vector<uint8_t> texture = texturePixels();
  for (int32_t dialect : {2, 3}) {
    ASSERT_TRUE(use(dialect));
    for (const ProgramPair& c : programTable()) {
      if (!c.drawn) continue;
      SCOPED_TRACE(std::string(c.name) + ", dialect " + std::to_string(dialect));
      const Bytes vertex = assembleText(false, c.version, c.vertex);
      const Bytes fragment = assembleText(true, c.version, c.fragment);
      std::vector<GlslBinding> attributes;
      std::unique_ptr<GlShaderProgram> program = build(vertex, fragment, dialect, attributes);
      ASSERT_NE(program, nullptr);
      ASSERT_EQ(attributes.size(), 2u);
      const std::vector<uint8_t> pixels =
          draw(*program, GLuint(attributes[0].value), GLuint(attributes[1].value));
      int32_t failures = 0;
      for (int32_t y = 0; y < kSize && failures < 3; y++) {
        for (int32_t x = 0; x < kSize && failures < 3; x++) {
          ReferenceInputs in;
          in.varyings[0] = {(x + 0.5f) / kSize, (y + 0.5f) / kSize, 0.25f, 0.75f};
          for (int32_t i = 0; i < 4; i++) in.constants[i] = kConstants[i];
          in.texture = texture.data();
          in.textureSize = kTextureSize;
          const ReferenceResult r = evaluateFragment(fragment, in);
          ASSERT_TRUE(r.ok);
          const uint8_t* p = &pixels[4 * (y * kSize + x)];
          for (int32_t ch = 0; ch < 4; ch++) {
            const int32_t expected =
                r.discarded ? kCleared[ch] : int32_t(std::lround(std::clamp(r.colour[ch], 0.0f, 1.0f) * 255));
            const int32_t tolerance = r.discarded ? 0 : 1;
            if (std::abs(int32_t(p[ch]) - expected) > tolerance) {
              ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << ch << ": " << int32_t(p[ch])
                            << ", reference " << expected << (r.discarded ? " (discarded)" : "");
              failures++;
            }
          }
        }
      }
    }
  }
}

TEST_F(GlslDraws, SparseAttributesReadTheirPackedStreams) {
  // va1 and va3 are bound at locations 0 and 1, as the vertex streams are packed.
  const Bytes vertex = assembleText(false, 2, "mov op, va1\nmov v0, va3");
  const Bytes fragment = assembleText(true, 2, "mov oc, v0");
  const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  for (int32_t dialect : {2, 3}) {
    SCOPED_TRACE(dialect);
    ASSERT_TRUE(use(dialect));
    std::vector<GlslBinding> attributes;
    std::unique_ptr<GlShaderProgram> program = build(vertex, fragment, dialect, attributes);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_STREQ(attributes[0].name, "a1");
    EXPECT_EQ(attributes[0].value, 0);
    EXPECT_STREQ(attributes[1].name, "a3");
    EXPECT_EQ(attributes[1].value, 1);
    const std::vector<uint8_t> pixels = draw(*program, 0, 1, colour);
    for (int32_t i = 0; i < kSize * kSize; i += 37)
      for (int32_t ch = 0; ch < 4; ch++)
        EXPECT_NEAR(pixels[4 * i + ch], std::lround(colour[ch] * 255), 1)
            << "pixel " << i << " channel " << ch;
  }
}

}  // namespace
}  // namespace stage3d_testing
