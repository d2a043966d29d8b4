// The program of the GL 3D device: an upload validates the vertex and fragment bytecode as a pair, checks
// them against the native shader limits of the two lowest profiles, translates both to GLSL and builds the
// linked GL program the draw path makes current.
#pragma once

#include <memory>

#include "render/stage3d/device3d.h"
#include "render/stage3d/gl_shader_program.h"

namespace coreplayer {

class GlDevice3D;

class GlProgram3D final : public Program3DResource {
 public:
  explicit GlProgram3D(GlDevice3D* device);
  ~GlProgram3D() override;
  void detach() override;
  bool isValid() const override { return shaderProgram != nullptr; }
  bool upload(const uint8_t* vertexBytes, size_t vertexLength, const uint8_t* fragmentBytes,
              size_t fragmentLength, korvex::Toplevel* context, AgalErrorReport& report) override;
  void raiseUploadError(const AgalErrorReport& report) override;

  std::unique_ptr<GlShaderProgram> shaderProgram;
  // The constants last sent to the program (the draw path's shadow).
  float vertexShadow[kVertexRegisters3D][4] = {};
  float fragmentShadow[kFragmentRegisters3D][4] = {};
  float yflip = 0;

 private:
  void releaseProgram();
  void returnCharge();
  GlDevice3D* glDevice() const;
};

}  // namespace coreplayer
