// The block decoders against the software GL driver's own decoding of the same blocks: random textures of
// every block format uploaded as compressed textures, each texel fetched exactly by a full-screen draw into
// the 16 x 16 framebuffer and read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "render/stage3d/atf/block_decoders.h"
#include "tests/render/stage3d/atf/support/atf_writer.h"
#include "tests/render/stage3d/support/gl_world.h"

namespace atf_testing {
namespace {

using namespace host::gfx;

class AtfGlSampling : public stage3d_testing::GlWorld {
 protected:
  // A program that writes texel (x, y) of unit 0 to pixel (x, y), and a full-screen strip; false (with the
  // logs) when GL refuses.
  bool setUpDraw(std::string* log) {
    const GLFunctions& g = gl();
    auto shader = [&](GLenum kind, const char* text) {
      const GLuint s = g.glCreateShader(kind);
      g.glShaderSource(s, 1, &text, nullptr);
      g.glCompileShader(s);
      GLint ok = 0;
      g.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
      if (!ok) {
        char b[512] = {};
        g.glGetShaderInfoLog(s, sizeof b, nullptr, b);
        *log += b;
      }
      return s;
    };
    const GLuint p = g.glCreateProgram();
    g.glAttachShader(p, shader(GL_VERTEX_SHADER,
                               "#version 300 es\nin vec2 a;\nvoid main() { gl_Position = vec4(a, 0, 1); }"));
    g.glAttachShader(p, shader(GL_FRAGMENT_SHADER,
                               "#version 300 es\nprecision highp float;\nuniform sampler2D t;\nout vec4 o;\n"
                               "void main() { o = texelFetch(t, ivec2(gl_FragCoord.xy), 0); }"));
    g.glBindAttribLocation(p, 0, "a");
    g.glLinkProgram(p);
    GLint linked = 0;
    g.glGetProgramiv(p, GL_LINK_STATUS, &linked);
    if (!linked) return false;
    g.glUseProgram(p);
    static const float kStrip[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    GLuint buffer = 0;
    g.glGenBuffers(1, &buffer);
    g.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    g.glBufferData(GL_ARRAY_BUFFER, sizeof kStrip, kStrip, GL_STATIC_DRAW);
    g.glEnableVertexAttribArray(0);
    g.glVertexAttribPointer(0, 2, GL_FLOAT, 0, 0, nullptr);
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return true;
  }

  // The driver's texels of `blocks` in `format`, as blue, green, red, alpha bytes top row first (the
  // texture's row 0 is the framebuffer's row 0).
  Bytes sample(GLenum format, const Bytes& blocks) {
    const GLFunctions& g = gl();
    g.glCompressedTexImage2D(GL_TEXTURE_2D, 0, format, kSize, kSize, 0, GLsizei(blocks.size()),
                             blocks.data());
    if (g.glGetError() != 0) return {};
    g.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    Bytes rgba(kSize * kSize * 4);
    g.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
    return rgba;
  }
};

TEST_F(AtfGlSampling, BlockDecodersAgreeWithTheDriver) {
  ASSERT_TRUE(use(3));
  std::string log;
  ASSERT_TRUE(setUpDraw(&log)) << log;
  struct Case {
    const char* name;
    GLenum format;
    size_t blockSize;
    void (*decode)(const Bytes&, Bytes&);
    bool alpha;  // compare the alpha byte too
  } cases[] = {
      {"ETC2 RGB (every mode)", 0x9274, 8,
       [](const Bytes& b, Bytes& p) {
         coreplayer::decodeEtc2Blocks(b.data(), p.data(), kSize, kSize, false);
       },
       true},
      {"ETC2 with EAC alpha", 0x9278, 16,
       [](const Bytes& b, Bytes& p) { coreplayer::decodeEtc2Blocks(b.data(), p.data(), kSize, kSize, true); },
       true},
      {"DXT1", 0x83F0, 8,
       [](const Bytes& b, Bytes& p) { coreplayer::decodeDxt1Blocks(b.data(), p.data(), kSize, kSize); },
       true},
      // The driver interpolates DXT5 alpha with another rounding (up to 2 apart from the formula here);
      // alpha is checked against libsquish (block_decoders_test.cpp).
      {"DXT5", 0x83F3, 16,
       [](const Bytes& b, Bytes& p) { coreplayer::decodeDxt5Blocks(b.data(), p.data(), kSize, kSize); },
       false},
  };
  for (const Case& k : cases) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      const Bytes blocks =
          randomBytes(size_t(kSize / 4) * (kSize / 4) * k.blockSize, seed * 31 + uint32_t(k.format));
      const Bytes theirs = sample(k.format, blocks);
      ASSERT_EQ(theirs.size(), size_t(kSize) * kSize * 4) << k.name << ": the driver refused the upload";
      Bytes ours(theirs.size(), 0);
      k.decode(blocks, ours);
      for (size_t i = 0; i < ours.size(); ++i) {
        if (i % 4 == 3 && !k.alpha) continue;
        ASSERT_LE(std::abs(int(ours[i]) - int(theirs[i])), 1)
            << k.name << " seed " << seed << " texel " << (i / 4) % kSize << ", " << (i / 4) / kSize
            << " byte " << i % 4;
      }
    }
  }
}

}  // namespace
}  // namespace atf_testing
