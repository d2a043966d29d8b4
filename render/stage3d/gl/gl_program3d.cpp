// The program of the GL 3D device: pair validation, the native limit check of the two lowest profiles,
// translation to GLSL and the build of the linked GL program.
#include "render/stage3d/gl/gl_program3d.h"

#include <cstring>
#include <string>

#include "render/stage3d/agal_summary.h"
#include "render/stage3d/d3d9_limit_translator.h"
#include "render/stage3d/gl/gl_device3d.h"
#include "render/stage3d/glsl_shader_builder.h"
#include "render/stage3d/glsl_translate.h"

namespace coreplayer {

using namespace host::gfx;

GlProgram3D::GlProgram3D(GlDevice3D* device) : Program3DResource(device) {
  holdsCreationCharge = true;
}

GlProgram3D::~GlProgram3D() {
  returnCharge();
  releaseProgram();
}

void GlProgram3D::detach() {
  returnCharge();
  releaseProgram();
  Program3DResource::detach();
}

GlDevice3D* GlProgram3D::glDevice() const {
  return static_cast<GlDevice3D*>(device());
}

void GlProgram3D::returnCharge() {
  if (device()) device()->returnProgramCharge(this);
}

void GlProgram3D::releaseProgram() {
  if (!shaderProgram) return;
  // The program goes whether or not the scope opened (a lost context took its GL objects with it).
  if (GlDevice3D* d = glDevice()) {
    GlContextScope scope(d->platformContext(), kScopeResource, d, kScopeExecute, d);
    if (!scope.failed()) d->platformContext()->prepareForDelete();
    shaderProgram.reset();
  }
  shaderProgram.reset();
  std::memset(vertexShadow, 0, sizeof vertexShadow);
  std::memset(fragmentShadow, 0, sizeof fragmentShadow);
  yflip = 0;
}

bool GlProgram3D::upload(const uint8_t* vertexBytes, size_t vertexLength, const uint8_t* fragmentBytes,
                         size_t fragmentLength, korvex::Toplevel* context, AgalErrorReport& report) {
  releaseProgram();
  GlDevice3D* d = glDevice();
  if (!d) return false;
  GlContextScope scope(d->platformContext(), kScopeResource, d, kScopeExecute, d);
  if (scope.failed()) return false;
  d->cache().program = 0;
  if (!validateProgramPair(summaries, fragmentBytes, fragmentLength, vertexBytes, vertexLength,
                           validationProfileOf(d->profile()), report)) {
    return false;
  }
  if (d->profile() == kProfileBaselineConstrained || d->profile() == kProfileBaseline) {
    D3d9LimitTranslator limits(d->profile() == kProfileBaselineConstrained, false);
    AgalProgramSummary vertex = summaries.vertex, fragment = summaries.fragment;
    if (limits.translate(0, vertexBytes, vertexLength, vertex) && !limits.counts().check(report, true))
      return false;
    if (limits.translate(1, fragmentBytes, fragmentLength, fragment) && !limits.counts().check(report, false))
      return false;
  }
  GlslShaderBuilder builder;
  const char* vendor = glStringOrEmpty(GL_VENDOR);
  const char* renderer = glStringOrEmpty(GL_RENDERER);
  const int32_t dialect = d->platformContext()->glesMajorVersion() >= 3 ? 3 : 2;
  const bool flag = (d->contextStamp() & 0x20) != 0;
  if (translateAgalToGlsl(builder, 0, vertexBytes, vertexLength, summaries.vertex, vendor, renderer, flag,
                          dialect) &&
      translateAgalToGlsl(builder, 1, fragmentBytes, fragmentLength, summaries.fragment, vendor, renderer,
                          flag, dialect)) {
    shaderProgram = builder.buildGlProgram();
  }
  if (shaderProgram) return true;
  if (context) recordErrorWithText(report, 3614, std::string());
  return false;
}

void GlProgram3D::raiseUploadError(const AgalErrorReport& report) {
  raiseAgalError(report);
}

}  // namespace coreplayer
