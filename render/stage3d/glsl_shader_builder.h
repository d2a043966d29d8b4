// Collects the GLSL text of one vertex and one fragment shader with their attribute and sampler bindings,
// and builds a GlShaderProgram from them. 3D programs fill it by translation (glsl_translate.h); the GPU
// renderer appends its own text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/stage3d/gl_shader_program.h"
#include "render/stage3d/gpu_shader.h"

namespace coreplayer {

class GlslShaderBuilder : public GpuShaderBuilder {
 public:
  enum State : uint32_t { kEmpty = 0, kComplete = 1, kText = 2, kTranslated = 3 };
  struct Shader {
    std::string declarations;
    std::string body;
    State state = kEmpty;
  };

  void resetBuilder() override { resetShaders(); }
  int32_t translateAgalDefault(int32_t shader, const uint8_t* bytes, size_t length,
                               AgalProgramSummary* summary) override;
  void addNamedValue(int32_t list, int32_t value, const char* name) override;
  void addAttributeBinding(int32_t location, const char* name) override;
  void addSamplerBinding(int32_t unit, const char* name, bool fragment) override;
  int32_t appendDeclarations(int32_t shader, const char* text) override;
  int32_t appendBody(int32_t shader, const char* text) override;
  std::unique_ptr<GpuShaderProgram> buildShaderProgram() override { return buildGlProgram(); }
  void resetShaders();
  int32_t translateAgal(int32_t shader, const uint8_t* bytes, size_t length, AgalProgramSummary* summary,
                        const char* vendor, const char* renderer, bool twoPlaneAlpha, int32_t dialect);

  // The program itself: none when a source fails to compile or the program fails to link.
  std::unique_ptr<GlShaderProgram> buildGlProgram();

  // The translator's access to the texts and its flags.
  Shader& shader(int32_t index) { return shaders_[index & 1]; }
  const std::vector<GlslBinding>& attributeBindings() const { return attributes_; }
  const std::vector<GlslBinding>& samplerBindings(bool fragment) const {
    return fragment ? fragmentSamplers_ : vertexSamplers_;
  }
  bool indirectConstants = false;
  bool multipleOutputs = false;
  bool adrenoWorkaround = false;

 private:
  static GlslBinding binding(int32_t value, const char* name);
  Shader shaders_[2];
  std::vector<GlslBinding> named_[2];
  std::vector<GlslBinding> attributes_;
  std::vector<GlslBinding> fragmentSamplers_;
  std::vector<GlslBinding> vertexSamplers_;
};

}  // namespace coreplayer
