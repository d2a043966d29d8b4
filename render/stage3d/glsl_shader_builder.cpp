// The shader builder: texts and bindings in, a linked program out.
#include "render/stage3d/glsl_shader_builder.h"

#include <cstdio>
#include <cstring>

#include "render/stage3d/glsl_translate.h"

namespace coreplayer {

GlslBinding GlslShaderBuilder::binding(int32_t value, const char* name) {
  GlslBinding b{};
  b.value = value;
  std::snprintf(b.name, sizeof b.name, "%s", name ? name : "");
  return b;
}

int32_t GlslShaderBuilder::translateAgalDefault(int32_t shader, const uint8_t* bytes, size_t length,
                                                AgalProgramSummary* summary) {
  return translateAgal(shader, bytes, length, summary, nullptr, nullptr, false, 2);
}

int32_t GlslShaderBuilder::translateAgal(int32_t shader, const uint8_t* bytes, size_t length,
                                         AgalProgramSummary* summary, const char* vendor,
                                         const char* renderer, bool twoPlaneAlpha, int32_t dialect) {
  return translateAgalToGlsl(*this, shader, bytes, length, *summary, vendor, renderer, twoPlaneAlpha, dialect)
             ? 1
             : 0;
}

void GlslShaderBuilder::addNamedValue(int32_t list, int32_t value, const char* name) {
  if (list == 0 || list == 1) named_[list].push_back(binding(value, name));
}

void GlslShaderBuilder::addAttributeBinding(int32_t location, const char* name) {
  attributes_.push_back(binding(location, name));
}

void GlslShaderBuilder::addSamplerBinding(int32_t unit, const char* name, bool fragment) {
  (fragment ? fragmentSamplers_ : vertexSamplers_).push_back(binding(unit, name));
}

int32_t GlslShaderBuilder::appendDeclarations(int32_t index, const char* text) {
  Shader& s = shader(index);
  s.declarations += text;
  if (s.state == kEmpty) s.state = kText;
  return 1;
}

int32_t GlslShaderBuilder::appendBody(int32_t index, const char* text) {
  Shader& s = shader(index);
  s.body += text;
  if (s.state == kEmpty) s.state = kText;
  return 1;
}

void GlslShaderBuilder::resetShaders() {
  for (Shader& s : shaders_) {
    s.declarations.clear();
    s.body.clear();
    s.state = kEmpty;
  }
}

std::unique_ptr<GlShaderProgram> GlslShaderBuilder::buildGlProgram() {
  auto program = std::make_unique<GlShaderProgram>();
  std::string sources[2];
  bool translated = false;
  for (int32_t i = 0; i < 2; i++) {
    const Shader& s = shaders_[i];
    if (s.state == kTranslated) {
      program->setLocationCacheEnabled(false);
      translated = true;
    }
    if (s.state == kText || s.state == kTranslated)
      sources[i] = s.declarations + "void main() {\n" + s.body + "}";
    if (s.state == kComplete) sources[i] = s.body;
  }
  if (!sources[0].empty() || !sources[1].empty()) {
    program->setSources(sources[0], sources[1]);
    if (!program->compileAndLinkProgram(attributes_)) {
      static bool logged = false;
      if (!logged) {
        logged = true;
        std::fprintf(stderr, "shader program not built: %s\n", program->log().c_str());
      }
      return nullptr;
    }
    program->use();
    for (const GlslBinding& b : fragmentSamplers_) program->setUniform1i(b.name, b.value);
    for (const GlslBinding& b : vertexSamplers_) program->setUniform1i(b.name, b.value);
    // The cache keys names by address, and the binding entries' names are freed below: a later name at the
    // same address must not find their locations.
    if (!translated) {
      program->setLocationCacheEnabled(false);
      program->setLocationCacheEnabled(true);
    }
  }
  fragmentSamplers_.clear();
  vertexSamplers_.clear();
  attributes_.clear();
  if (translated && program->program()) program->cacheConstantLocations();
  return program;
}

}  // namespace coreplayer
