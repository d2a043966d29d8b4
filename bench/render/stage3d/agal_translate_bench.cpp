// The table's program pairs validated, summarised, rewritten and written as GLSL, against glslang's parser
// reading the generated text; and the whole upload (that, then the GL driver's compile and link) against the
// driver's compile and link alone. Reported as ratios (compare.h).
#include <benchmark/benchmark.h>

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "platform/host/gfx/eagl_context.h"
#include "platform/host/gfx/gl_api.h"
#include "render/stage3d/agal_summary.h"
#include "render/stage3d/glsl_shader_builder.h"
#include "tests/render/stage3d/support/agal_assembler.h"
#include "tests/render/stage3d/support/program_table.h"

namespace {

using namespace coreplayer;
using stage3d_testing::Bytes;

struct Pair {
  Bytes vertex, fragment;
  std::string vertexText, fragmentText;  // as generated in dialect 2
};

std::vector<Pair> pairs() {
  std::vector<Pair> out;
  for (const stage3d_testing::ProgramPair& c : stage3d_testing::programTable()) {
    if (!c.validated) continue;
    Pair p{stage3d_testing::assembleText(false, c.version, c.vertex),
           stage3d_testing::assembleText(true, c.version, c.fragment),
           {},
           {}};
    out.push_back(std::move(p));
  }
  return out;
}

// Validation, summaries, rewriting and GLSL of one pair into the builder; false when refused.
bool translate(const Pair& p, GlslShaderBuilder& b) {
  AgalProgramPair summaries;
  AgalErrorReport report;
  if (!validateProgramPair(summaries, p.fragment.data(), p.fragment.size(), p.vertex.data(), p.vertex.size(),
                           5, report))
    return false;
  return b.translateAgal(0, p.vertex.data(), p.vertex.size(), &summaries.vertex, nullptr, nullptr, false,
                         2) &&
         b.translateAgal(1, p.fragment.data(), p.fragment.size(), &summaries.fragment, nullptr, nullptr,
                         false, 2);
}

std::string source(GlslShaderBuilder& b, int32_t i) {
  return b.shader(i).declarations + "void main() {\n" + b.shader(i).body + "}";
}

std::vector<Pair>& generated() {
  static std::vector<Pair> all = [] {
    std::vector<Pair> ps = pairs();
    for (Pair& p : ps) {
      GlslShaderBuilder b;
      if (!translate(p, b)) std::abort();
      p.vertexText = source(b, 0);
      p.fragmentText = source(b, 1);
    }
    return ps;
  }();
  return all;
}

void BM_TranslateAgainstGlslangParse(benchmark::State& state) {
  glslang::InitializeProcess();
  std::vector<Pair>& ps = generated();
  auto parse = [](const std::string& text, EShLanguage stage) {
    glslang::TShader shader(stage);
    const char* s = text.c_str();
    shader.setStrings(&s, 1);
    if (!shader.parse(GetDefaultResources(), 100, EEsProfile, false, false, EShMsgDefault)) std::abort();
  };
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (const Pair& p : ps) {
          GlslShaderBuilder b;
          benchmark::DoNotOptimize(translate(p, b));
        }
      },
      [&] {
        for (const Pair& p : ps) {
          parse(p.vertexText, EShLangVertex);
          parse(p.fragmentText, EShLangFragment);
        }
      });
  glslang::FinalizeProcess();
}
BENCHMARK(BM_TranslateAgainstGlslangParse)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_UploadAgainstDriverCompileAndLink(benchmark::State& state) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("LP_NUM_THREADS", "0", 0);
  std::string why;
  if (!host::gfx::eglAvailable(&why)) {
    state.SkipWithError(("EGL cannot make contexts here: " + why).c_str());
    return;
  }
  auto context = host::gfx::EAGLContext::initWithAPI(host::gfx::kEAGLRenderingAPIOpenGLES2);
  if (!context || !host::gfx::EAGLContext::setCurrentContext(context)) {
    state.SkipWithError("no OpenGL ES 2 context");
    return;
  }
  std::vector<Pair>& ps = generated();
  const host::gfx::GLFunctions& g = host::gfx::gl();
  auto compileAndLink = [&](const Pair& p) {
    host::gfx::GLuint shaders[2];
    const std::string* texts[2] = {&p.vertexText, &p.fragmentText};
    const host::gfx::GLenum types[2] = {host::gfx::GL_VERTEX_SHADER, host::gfx::GL_FRAGMENT_SHADER};
    host::gfx::GLuint program = g.glCreateProgram();
    for (int i = 0; i < 2; i++) {
      shaders[i] = g.glCreateShader(types[i]);
      const char* s = texts[i]->c_str();
      g.glShaderSource(shaders[i], 1, &s, nullptr);
      g.glCompileShader(shaders[i]);
      g.glAttachShader(program, shaders[i]);
    }
    g.glLinkProgram(program);
    host::gfx::GLint linked = 0;
    g.glGetProgramiv(program, host::gfx::GL_LINK_STATUS, &linked);
    if (!linked) std::abort();
    for (host::gfx::GLuint s : shaders) g.glDeleteShader(s);
    g.glDeleteProgram(program);
  };
  tarro::bench::compareWithPeer(
      state,
      [&] {
        for (const Pair& p : ps) {
          GlslShaderBuilder b;
          if (!translate(p, b) || !b.buildGlProgram()) std::abort();
        }
      },
      [&] {
        for (const Pair& p : ps) compileAndLink(p);
      });
  host::gfx::EAGLContext::setCurrentContext(nullptr);
}
BENCHMARK(BM_UploadAgainstDriverCompileAndLink)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
