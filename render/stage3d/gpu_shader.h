// The GPU renderer's faces of a shader-source builder and a linked shader program. Their one implementation
// is the GLSL builder and GL program of this folder (glsl_shader_builder.h, gl_shader_program.h), which the
// GPU renderer fills with its own shader text and 3D programs fill from translated bytecode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace coreplayer {

struct AgalProgramSummary;

class GpuShaderProgram {
 public:
  virtual ~GpuShaderProgram() = default;
  // The base forms pass the first value(s) on to the single-value setters.
  virtual bool setUniform1fv(const char* name, const float* values, int32_t count);
  virtual bool setUniform2fv(const char* name, const float* values, int32_t count);
  virtual bool setUniform3fv(const char* name, const float* values, int32_t count);
  virtual bool setUniform4fv(const char* name, const float* values, int32_t count) = 0;
  virtual bool hasUniform(const char* name) = 0;
  // Each byte / 255 into one vec4.
  virtual bool setUniformColor(const char* name, const uint8_t rgba[4]);
  virtual bool setUniformMatrix3(const char* name, const float* values, int32_t count);
  virtual bool setUniformMatrix4(const char* name, const float* values, int32_t count);
  // The base forms build a vec4 and pass it to setUniform4fv.
  virtual bool setUniform1f(const char* name, float x);
  virtual bool setUniform2f(const char* name, float x, float y);
  virtual bool setUniform3f(const char* name, float x, float y, float z);
  virtual bool use() = 0;
  virtual bool unuse() = 0;

  // The uniform name of a constant register ("fc3", "vc12") in one shared record: not reentrant.
  struct ConstantRegisterName {
    char name[8];
    bool fragment;
    int32_t index;
  };
  virtual const ConstantRegisterName& constantRegisterName(bool fragment, int32_t index);
  virtual void setLocationCacheEnabled(bool enabled) {}
};

class GpuShaderBuilder {
 public:
  virtual ~GpuShaderBuilder() = default;
  virtual void resetBuilder() {}
  virtual int32_t translateAgalDefault(int32_t shader, const uint8_t* bytes, size_t length,
                                       AgalProgramSummary* summary) {
    return 0;
  }
  // Lists 0 and 1 of named values; other list numbers do nothing.
  virtual void addNamedValue(int32_t list, int32_t value, const char* name) = 0;
  virtual void addAttributeBinding(int32_t location, const char* name) = 0;
  virtual void addSamplerBinding(int32_t unit, const char* name, bool fragment) = 0;
  virtual int32_t appendDeclarations(int32_t shader, const char* text) { return 0; }
  virtual int32_t appendBody(int32_t shader, const char* text) { return 0; }
  // The program, or none when there is none to build or it does not compile and link.
  virtual std::unique_ptr<GpuShaderProgram> buildShaderProgram() = 0;
};

}  // namespace coreplayer
