// The GL program object: compile, link, uniform lookup through the address-ordered location cache, and the
// constant location table of programs translated from bytecode.
#include "render/stage3d/gl_shader_program.h"

#include <algorithm>
#include <cstdio>

#include "platform/host/gfx/gl_api.h"

namespace coreplayer {

using namespace host::gfx;

GlShaderProgram::~GlShaderProgram() {
  if (!vertexShader_ && !fragmentShader_ && !program_) return;
  const GLFunctions& g = gl();
  if (program_) {
    if (vertexShader_) g.glDetachShader(program_, vertexShader_);
    if (fragmentShader_) g.glDetachShader(program_, fragmentShader_);
  }
  if (vertexShader_) g.glDeleteShader(vertexShader_);
  if (fragmentShader_) g.glDeleteShader(fragmentShader_);
  if (program_) g.glDeleteProgram(program_);
}

int32_t GlShaderProgram::location(const char* name) {
  if (!program_) return -1;
  auto less = [](const CachedLocation& e, const char* n) { return std::less<const char*>()(e.name, n); };
  CachedLocation* end = cache_ + cacheCount_;
  CachedLocation* at = std::lower_bound(cache_, end, name, less);
  if (at != end && at->name == name && at->location >= 0) return at->location;
  const GLint found = gl().glGetUniformLocation(program_, name);
  if (found >= 0 && !cacheDisabled_ && cacheCount_ < kLocationCacheSize && !(at != end && at->name == name)) {
    std::move_backward(at, end, end + 1);
    *at = {name, found};
    cacheCount_++;
  }
  return found;
}

bool GlShaderProgram::setUniform1fv(const char* name, const float* v, int32_t count) {
  GLint l = location(name);
  if (l < 0) return false;
  gl().glUniform1fv(l, count, v);
  return true;
}

bool GlShaderProgram::setUniform2fv(const char* name, const float* v, int32_t count) {
  GLint l = location(name);
  if (l < 0) return false;
  gl().glUniform2fv(l, count, v);
  return true;
}

bool GlShaderProgram::setUniform3fv(const char* name, const float* v, int32_t count) {
  GLint l = location(name);
  if (l < 0) return false;
  gl().glUniform3fv(l, count, v);
  return true;
}

bool GlShaderProgram::setUniform4fv(const char* name, const float* v, int32_t count) {
  GLint l = location(name);
  if (l < 0) return false;
  gl().glUniform4fv(l, count, v);
  return true;
}

bool GlShaderProgram::hasUniform(const char* name) {
  return program_ && location(name) >= 0;
}

bool GlShaderProgram::setUniformMatrix3(const char* name, const float* v, int32_t count) {
  GLint l = location(name);
  if (l < 0) return false;
  gl().glUniformMatrix3fv(l, count, GL_FALSE, v);
  return true;
}

bool GlShaderProgram::setUniformMatrix4(const char* name, const float* v, int32_t count) {
  GLint l = location(name);
  if (l < 0) return false;
  gl().glUniformMatrix4fv(l, count, GL_FALSE, v);
  return true;
}

bool GlShaderProgram::setUniform1f(const char* name, float x) {
  GLint l = location(name);
  if (l < 0) return false;
  gl().glUniform1f(l, x);
  return true;
}

bool GlShaderProgram::setUniform2f(const char* name, float x, float y) {
  GLint l = location(name);
  if (l < 0) return false;
  gl().glUniform2f(l, x, y);
  return true;
}

bool GlShaderProgram::setUniform3f(const char* name, float x, float y, float z) {
  GLint l = location(name);
  if (l < 0) return false;
  gl().glUniform3f(l, x, y, z);
  return true;
}

bool GlShaderProgram::setUniform1i(const char* name, int32_t value) {
  GLint l = location(name);
  if (l < 0) return false;
  gl().glUniform1i(l, value);
  return true;
}

bool GlShaderProgram::use() {
  gl().glUseProgram(program_);
  return true;
}

bool GlShaderProgram::unuse() {
  gl().glUseProgram(0);
  return true;
}

void GlShaderProgram::setLocationCacheEnabled(bool enabled) {
  cacheDisabled_ = !enabled;
  if (!enabled) cacheCount_ = 0;
}

uint32_t GlShaderProgram::compileShaderSource(uint32_t type, const std::string& source) {
  const GLFunctions& g = gl();
  GLuint shader = g.glCreateShader(type);
  if (!shader) return 0;
  size_t length = source.size();
  while (length > 0 && source[length - 1] == '\0') length--;
  const GLchar* text = source.data();
  const GLint glLength = GLint(length);
  g.glShaderSource(shader, 1, &text, &glLength);
  g.glCompileShader(shader);
  GLint status = GL_FALSE;
  g.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status != GL_TRUE) {
    char message[1024] = {};
    g.glGetShaderInfoLog(shader, sizeof message, nullptr, message);
    log_ += message;
    g.glDeleteShader(shader);
    return 0;
  }
  return shader;
}

bool GlShaderProgram::compileAndLinkProgram(const std::vector<GlslBinding>& attributeBindings) {
  const GLFunctions& g = gl();
  if (!fragmentSource_.empty() &&
      !(fragmentShader_ = compileShaderSource(GL_FRAGMENT_SHADER, fragmentSource_)))
    return false;
  if (!vertexSource_.empty() && !(vertexShader_ = compileShaderSource(GL_VERTEX_SHADER, vertexSource_)))
    return false;
  program_ = g.glCreateProgram();
  if (!program_) return false;
  if (vertexShader_) g.glAttachShader(program_, vertexShader_);
  if (fragmentShader_) g.glAttachShader(program_, fragmentShader_);
  for (const GlslBinding& b : attributeBindings) g.glBindAttribLocation(program_, GLuint(b.value), b.name);
  g.glLinkProgram(program_);
  GLint status = GL_FALSE;
  g.glGetProgramiv(program_, GL_LINK_STATUS, &status);
  if (status != GL_TRUE) {
    char message[1024] = {};
    g.glGetProgramInfoLog(program_, sizeof message, nullptr, message);
    log_ += message;
    return false;
  }
  return true;
}

void GlShaderProgram::cacheConstantLocations() {
  const GLFunctions& g = gl();
  constantLocations_ = std::make_unique<int32_t[]>(kConstantTableSize);
  int32_t* t = constantLocations_.get();
  t[0] = g.glGetUniformLocation(program_, "vcarrr");
  char name[32];
  t[1] = -1;
  for (int32_t i = 0; i < 200; i++) {
    std::snprintf(name, sizeof name, "fc%d", int(i));
    t[kFragmentConstantBase + i] = g.glGetUniformLocation(program_, name);
    if (t[kFragmentConstantBase + i] >= 0) t[1] = i;
  }
  t[202] = -1;
  for (int32_t i = 0; i < 250; i++) {
    std::snprintf(name, sizeof name, t[0] >= 0 ? "vcarrr[%d]" : "vc%d", int(i));
    t[kVertexConstantBase + i] = g.glGetUniformLocation(program_, name);
    if (t[kVertexConstantBase + i] >= 0) t[202] = i;
  }
  t[kYflipEntry] = g.glGetUniformLocation(program_, "yflip");
}

}  // namespace coreplayer
