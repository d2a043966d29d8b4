// A compiled and linked OpenGL ES program with uniform setters: uniform locations are cached by the address
// of their name text (callers pass the same constant text for the same uniform), and a program built from
// translated bytecode keeps the locations of every constant register and of "yflip" in one table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/stage3d/gpu_shader.h"

namespace coreplayer {

struct GlslBinding {
  int32_t value;
  char name[64];  // at most 63 characters, always terminated
};

class GlShaderProgram : public GpuShaderProgram {
 public:
  static constexpr int32_t kLocationCacheSize = 64;
  // The constant location table: 0 "vcarrr"; 1 the highest fragment constant found (-1 none); 2–201 "fc0" …
  // "fc199"; 202 the highest vertex constant found; 203–452 the vertex constants; 453 "yflip".
  static constexpr int32_t kConstantTableSize = 454;
  static constexpr int32_t kFragmentConstantBase = 2;
  static constexpr int32_t kVertexConstantBase = 203;
  static constexpr int32_t kYflipEntry = 453;

  GlShaderProgram() = default;
  ~GlShaderProgram() override;
  GlShaderProgram(const GlShaderProgram&) = delete;
  GlShaderProgram& operator=(const GlShaderProgram&) = delete;

  bool setUniform1fv(const char* name, const float* values, int32_t count) override;
  bool setUniform2fv(const char* name, const float* values, int32_t count) override;
  bool setUniform3fv(const char* name, const float* values, int32_t count) override;
  bool setUniform4fv(const char* name, const float* values, int32_t count) override;
  bool hasUniform(const char* name) override;
  bool setUniformMatrix3(const char* name, const float* values, int32_t count) override;
  bool setUniformMatrix4(const char* name, const float* values, int32_t count) override;
  bool setUniform1f(const char* name, float x) override;
  bool setUniform2f(const char* name, float x, float y) override;
  bool setUniform3f(const char* name, float x, float y, float z) override;
  bool use() override;
  bool unuse() override;
  // Disabling also empties the cache.
  void setLocationCacheEnabled(bool enabled) override;
  bool setUniform1i(const char* name, int32_t value);

  // The sources the builder wrote (empty: that shader has none).
  void setSources(std::string vertex, std::string fragment) {
    vertexSource_ = std::move(vertex);
    fragmentSource_ = std::move(fragment);
  }
  // Compiles the fragment then the vertex source, links them with the attribute bindings; false when a
  // shader fails to compile or the program fails to link.
  bool compileAndLinkProgram(const std::vector<GlslBinding>& attributeBindings);
  // Fills the constant location table (programs translated from bytecode).
  void cacheConstantLocations();

  uint32_t program() const { return program_; }
  const int32_t* constantLocations() const { return constantLocations_.get(); }
  int32_t cachedLocationCount() const { return cacheCount_; }
  // The compile and link messages of the last failure.
  const std::string& log() const { return log_; }

 private:
  int32_t location(const char* name);
  uint32_t compileShaderSource(uint32_t type, const std::string& source);

  uint32_t vertexShader_ = 0;
  uint32_t fragmentShader_ = 0;
  uint32_t program_ = 0;
  struct CachedLocation {
    const char* name;
    int32_t location;
  };
  CachedLocation cache_[kLocationCacheSize] = {};
  int32_t cacheCount_ = 0;
  bool cacheDisabled_ = false;
  std::string vertexSource_;
  std::string fragmentSource_;
  std::unique_ptr<int32_t[]> constantLocations_;
  std::string log_;
};

}  // namespace coreplayer
