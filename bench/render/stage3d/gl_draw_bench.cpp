// A frame of 1000 draws of one 2000-triangle mesh on the software GL driver, with changing vertex constants,
// blend factors and textures: through the device core and the GL device, against a plain program making the
// same draws with hand-written GL in the same run. Reports the ratio and the GL calls each draw makes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "platform/host/gfx/eagl_context.h"
#include "platform/host/gfx/gl_api.h"
#include "platform/host/gfx/gl_call_recorder.h"
#include "render/stage3d/gl/gl_device3d.h"
#include "render/stage3d/texture3d.h"
#include "tests/render/stage3d/support/agal_assembler.h"
#include "tests/render/stage3d/support/test_gl_context3d.h"

namespace {

using namespace coreplayer;
using namespace host::gfx;

constexpr int32_t kSide = 256;
constexpr int32_t kDraws = 1000;
constexpr int32_t kGrid = 32;  // 31 x 31 cells of two triangles: 1922, plus 39 more on the last row
constexpr int32_t kTriangles = 2000;

// The mesh: a grid of small cells over the middle of the target, position (x, y, 0.5, 1) and (u, v).
struct Mesh {
  std::vector<float> vertices;
  std::vector<uint16_t> indices;
};
Mesh mesh() {
  Mesh m;
  for (int32_t y = 0; y < kGrid + 2; y++)
    for (int32_t x = 0; x < kGrid; x++) {
      const float fx = float(x) / kGrid, fy = float(y) / (kGrid + 2);
      m.vertices.insert(m.vertices.end(), {fx - 0.5f, fy - 0.5f, 0.5f, 1, fx, fy, 0, 0});
    }
  for (int32_t y = 0; int32_t(m.indices.size()) < kTriangles * 3; y++)
    for (int32_t x = 0; x + 1 < kGrid && int32_t(m.indices.size()) < kTriangles * 3; x++) {
      const uint16_t a = uint16_t(y * kGrid + x), b = uint16_t(a + 1), c = uint16_t(a + kGrid),
                     d = uint16_t(c + 1);
      m.indices.insert(m.indices.end(), {a, b, d});
      if (int32_t(m.indices.size()) < kTriangles * 3) m.indices.insert(m.indices.end(), {a, d, c});
    }
  return m;
}

std::vector<uint32_t> checker(uint32_t a, uint32_t b) {
  std::vector<uint32_t> p(64 * 64);
  for (int32_t i = 0; i < 64 * 64; i++) p[size_t(i)] = ((i / 64 + i % 64) / 8) % 2 ? a : b;
  return p;
}

struct World {
  std::shared_ptr<EAGLContext> context;
  std::unique_ptr<stage3d_testing::TestGlContext3D> platform;
  std::unique_ptr<GlDevice3D> device;
  Program3DResource* program = nullptr;
  VertexBuffer3DResource* vertices = nullptr;
  IndexBuffer3DResource* indices = nullptr;
  Texture3DBase* textures[2] = {};
  // The hand-written side.
  GLuint rawProgram = 0, rawBuffers[2] = {}, rawTextures[2] = {};
  GLint rawMatrix = -1, rawTint = -1;
  bool ok = false;
};

World& world() {
  static World w = [] {
    World w;
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    if (!eglAvailable()) return w;
    w.context = EAGLContext::initWithAPI(EAGLRenderingAPI(3));
    if (!w.context) return w;
    w.platform = std::make_unique<stage3d_testing::TestGlContext3D>(w.context, 3, kSide, kSide);
    w.device = std::make_unique<GlDevice3D>(w.platform.get(), kProfileNone, 40);
    if (!w.device->initialize() || !w.device->configureBackBuffer(kSide, kSide, 0, true, 1.0f, 1.0f))
      return w;
    const stage3d_testing::Bytes v = stage3d_testing::assembleText(false, 1, "m44 op, va0, vc0\nmov v0, va1");
    const stage3d_testing::Bytes f =
        stage3d_testing::assembleText(true, 1, "tex ft0, v0, fs0\nmul oc, ft0, fc0");
    w.program = w.device->createProgram();
    if (!w.device->uploadProgram(w.program, v.data(), v.size(), f.data(), f.size(), nullptr)) return w;
    const Mesh m = mesh();
    w.vertices = w.device->createVertexBuffer(uint32_t(m.vertices.size() / 8), 8, 0, 0);
    w.vertices->uploadFromBytes(reinterpret_cast<const uint8_t*>(m.vertices.data()), 32, 0,
                                w.vertices->numVertices);
    w.indices = w.device->createIndexBuffer(uint32_t(m.indices.size()), 0);
    w.indices->uploadFromShorts(m.indices.data(), 0, w.indices->numIndices);
    for (int32_t i = 0; i < 2; i++) {
      w.textures[i] = w.device->createTexture(64, 64, 1, false, 0);
      stage3d_testing::PixelCanvas bitmap(64, 64);
      bitmap.memory = checker(i ? 0xFF2080FFu : 0xFFFF8020u, 0xFF000000u);
      w.textures[i]->uploadFromBitmap(&bitmap, 0, 0);
    }
    w.device->setProgram(w.program);
    w.device->setVertexStream(0, w.vertices, 0, kVertexFloat4, nullptr);
    w.device->setVertexStream(1, w.vertices, 4, kVertexFloat4, nullptr);

    // The same draws written by hand.
    EAGLContext::setCurrentContext(w.context);
    const GLFunctions& g = gl();
    const char* vs =
        "#version 300 es\nin vec4 p;\nin vec4 t;\nuniform vec4 m[4];\nout vec4 uv;\n"
        "void main() { gl_Position = vec4(dot(p, m[0]), dot(p, m[1]), dot(p, m[2]), dot(p, m[3])); uv = t; }";
    const char* fs =
        "#version 300 es\nprecision mediump float;\nin vec4 uv;\nuniform sampler2D s;\nuniform vec4 tint;\n"
        "out vec4 c;\nvoid main() { c = texture(s, uv.xy) * tint; }";
    const auto shader = [&](GLenum type, const char* text) {
      const GLuint s = g.glCreateShader(type);
      g.glShaderSource(s, 1, &text, nullptr);
      g.glCompileShader(s);
      return s;
    };
    w.rawProgram = g.glCreateProgram();
    g.glAttachShader(w.rawProgram, shader(GL_VERTEX_SHADER, vs));
    g.glAttachShader(w.rawProgram, shader(GL_FRAGMENT_SHADER, fs));
    g.glBindAttribLocation(w.rawProgram, 0, "p");
    g.glBindAttribLocation(w.rawProgram, 1, "t");
    g.glLinkProgram(w.rawProgram);
    w.rawMatrix = g.glGetUniformLocation(w.rawProgram, "m");
    w.rawTint = g.glGetUniformLocation(w.rawProgram, "tint");
    g.glGenBuffers(2, w.rawBuffers);
    g.glBindBuffer(GL_ARRAY_BUFFER, w.rawBuffers[0]);
    g.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices.size() * 4), m.vertices.data(), GL_STATIC_DRAW);
    g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, w.rawBuffers[1]);
    g.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * 2), m.indices.data(),
                   GL_STATIC_DRAW);
    g.glGenTextures(2, w.rawTextures);
    for (int32_t i = 0; i < 2; i++) {
      const std::vector<uint32_t> p = checker(i ? 0xFF2080FFu : 0xFFFF8020u, 0xFF000000u);
      g.glBindTexture(GL_TEXTURE_2D, w.rawTextures[i]);
      g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
      g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    w.ok = true;
    return w;
  }();
  return w;
}

double matrix(int32_t draw, int32_t i) {
  const double s = 0.5 + 0.0005 * draw;
  return (i % 5 == 0) ? s : 0.0;  // a uniform scale that changes with every draw
}

void deviceFrame(World& w) {
  w.device->clear(0, 0, 0, 1, 1, 0, 7);
  double constants[16];
  const double tint[4] = {1, 1, 1, 1};
  w.device->setProgramConstants(kFragmentProgram, tint, 0, 1, nullptr);
  for (int32_t d = 0; d < kDraws; d++) {
    for (int32_t i = 0; i < 16; i++) constants[i] = matrix(d, i);
    constants[15] = 1;
    w.device->setProgramConstants(kVertexProgram, constants, 0, 4, nullptr);
    w.device->setBlendFactors(d % 2 ? kBlendSourceAlpha : kBlendOne,
                              d % 2 ? kBlendOneMinusSourceAlpha : kBlendZero);
    w.device->setTextureSlot(0, w.textures[d % 2], nullptr);
    w.device->drawTriangles(w.indices, 0, kTriangles, 0, 0);
  }
  w.device->present();
  gl().glFinish();
}

void handWrittenFrame(World& w) {
  const GLFunctions& g = gl();
  EAGLContext::setCurrentContext(w.context);
  g.glBindFramebuffer(GL_FRAMEBUFFER, w.platform->surface);
  g.glViewport(0, 0, kSide, kSide);
  g.glClearColor(0, 0, 0, 1);
  g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  g.glUseProgram(w.rawProgram);
  g.glBindBuffer(GL_ARRAY_BUFFER, w.rawBuffers[0]);
  g.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, w.rawBuffers[1]);
  g.glEnableVertexAttribArray(0);
  g.glEnableVertexAttribArray(1);
  g.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 32, nullptr);
  g.glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(16));
  g.glUniform4f(w.rawTint, 1, 1, 1, 1);
  g.glEnable(GL_DEPTH_TEST);
  g.glDepthFunc(GL_LESS);
  float constants[16];
  for (int32_t d = 0; d < kDraws; d++) {
    for (int32_t i = 0; i < 16; i++) constants[i] = float(matrix(d, i));
    constants[15] = 1;
    g.glUniform4fv(w.rawMatrix, 4, constants);
    if (d % 2) {
      g.glEnable(GL_BLEND);
      g.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
      g.glDisable(GL_BLEND);
    }
    g.glBindTexture(GL_TEXTURE_2D, w.rawTextures[d % 2]);
    g.glDrawElements(GL_TRIANGLES, kTriangles * 3, GL_UNSIGNED_SHORT, nullptr);
  }
  g.glFinish();
}

void BM_Frame1000Draws(benchmark::State& state) {
  World& w = world();
  if (!w.ok) {
    state.SkipWithError("no GL context on this machine");
    return;
  }
  {
    // The GL calls of one frame of each side, per draw.
    GLCallRecorder recorder(true);
    deviceFrame(w);
    state.counters["gl_calls_per_draw"] = double(recorder.calls().size()) / kDraws;

    recorder.clear();
    handWrittenFrame(w);
    state.counters["peer_gl_calls_per_draw"] = double(recorder.calls().size()) / kDraws;
  }
  tarro::bench::compareWithPeer(
      state, [&] { deviceFrame(w); }, [&] { handWrittenFrame(w); });
}
BENCHMARK(BM_Frame1000Draws)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
