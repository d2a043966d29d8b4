// The base forms of the GPU shader program's setters.
#include "render/stage3d/gpu_shader.h"

#include <cstdio>

namespace coreplayer {

bool GpuShaderProgram::setUniform1fv(const char* name, const float* values, int32_t count) {
  return setUniform1f(name, values[0]);
}

bool GpuShaderProgram::setUniform2fv(const char* name, const float* values, int32_t count) {
  return setUniform2f(name, values[0], values[1]);
}

bool GpuShaderProgram::setUniform3fv(const char* name, const float* values, int32_t count) {
  return setUniform3f(name, values[0], values[1], values[2]);
}

bool GpuShaderProgram::setUniformColor(const char* name, const uint8_t rgba[4]) {
  const float v[4] = {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
  return setUniform4fv(name, v, 1);
}

bool GpuShaderProgram::setUniformMatrix3(const char* name, const float* values, int32_t count) {
  return setUniform4fv(name, values, 3);
}

bool GpuShaderProgram::setUniformMatrix4(const char* name, const float* values, int32_t count) {
  return setUniform4fv(name, values, count * 4);
}

bool GpuShaderProgram::setUniform1f(const char* name, float x) {
  const float v[4] = {x, 0, 0, 0};
  return setUniform4fv(name, v, 1);
}

bool GpuShaderProgram::setUniform2f(const char* name, float x, float y) {
  const float v[4] = {x, y, 0, 0};
  return setUniform4fv(name, v, 1);
}

bool GpuShaderProgram::setUniform3f(const char* name, float x, float y, float z) {
  const float v[4] = {x, y, z, 0};
  return setUniform4fv(name, v, 1);
}

const GpuShaderProgram::ConstantRegisterName& GpuShaderProgram::constantRegisterName(bool fragment,
                                                                                     int32_t index) {
  static ConstantRegisterName record;
  std::snprintf(record.name, sizeof record.name, "%cc%d", fragment ? 'f' : 'v', int(index));
  record.fragment = fragment;
  record.index = index;
  return record;
}

}  // namespace coreplayer
