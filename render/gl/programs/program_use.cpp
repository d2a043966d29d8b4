// Programs by key: looked up in the renderer's cache, built on a miss (a failure is cached as none, so it is
// not rebuilt on every draw) and made current only when they differ from the current one.
#include <cstdio>

#include "render/gl/renderer/gl_renderer.h"
#include "render/stage3d/glsl_shader_builder.h"

namespace coreplayer {

GlShaderProgram* GLRenderer::lookupProgram(const ProgramKey& key) const {
  const ProgramCache::Entry* e = programs_.lookup(key);
  return e ? e->program.get() : nullptr;
}

GlShaderProgram* GLRenderer::buildProgram(const ProgramKey& key) {
  GlslShaderBuilder builder;
  std::unique_ptr<GlShaderProgram> program;
  if (writeProgram(builder, key)) program = builder.buildGlProgram();
  // Linking made the new program current.
  currentProgram_ = program.get();
  return programs_.insert(key, std::move(program))->program.get();
}

GlShaderProgram* GLRenderer::useProgram(const ProgramKey& key) {
  GlShaderProgram* program;
  if (const ProgramCache::Entry* e = programs_.lookup(key)) {
    program = e->program.get();
  } else {
    program = buildProgram(key);
  }
  if (!program) return nullptr;
  if (program != currentProgram_) {
    program->use();
    currentProgram_ = program;
  }
  return program;
}

}  // namespace coreplayer
