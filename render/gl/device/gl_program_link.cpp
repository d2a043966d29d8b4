// Compile, attach, link; every object of a failed step is deleted before answering 0.
#include "render/gl/device/gl_program_link.h"

#include <vector>

namespace coreplayer {

using namespace host::gfx;

namespace {

std::string shaderLog(GLuint shader) {
  GLint length = 0;
  gl().glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  if (length <= 0 || length > 65536) return {};
  std::vector<char> text(size_t(length) + 1, 0);
  gl().glGetShaderInfoLog(shader, length, nullptr, text.data());
  return text.data();
}

std::string programLog(GLuint program) {
  GLint length = 0;
  gl().glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  if (length <= 0 || length > 65536) return {};
  std::vector<char> text(size_t(length) + 1, 0);
  gl().glGetProgramInfoLog(program, length, nullptr, text.data());
  return text.data();
}

GLuint compileShader(GLenum type, const char* source, std::string* log) {
  const GLFunctions& g = gl();
  const GLuint shader = g.glCreateShader(type);
  if (!shader) return 0;
  g.glShaderSource(shader, 1, &source, nullptr);
  g.glCompileShader(shader);
  GLint compiled = 0;
  g.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled) return shader;
  if (log) *log = shaderLog(shader);
  g.glDeleteShader(shader);
  return 0;
}

}  // namespace

GLuint linkGLProgram(const char* vertexSource, const char* fragmentSource, std::string* log) {
  const GLFunctions& g = gl();
  const GLuint vertex = compileShader(GL_VERTEX_SHADER, vertexSource, log);
  if (!vertex) return 0;
  const GLuint fragment = compileShader(GL_FRAGMENT_SHADER, fragmentSource, log);
  if (!fragment) {
    g.glDeleteShader(vertex);
    return 0;
  }
  GLuint program = g.glCreateProgram();
  if (program) {
    g.glAttachShader(program, vertex);
    g.glAttachShader(program, fragment);
    g.glLinkProgram(program);
    GLint linked = 0;
    g.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
      if (log) *log = programLog(program);
      g.glDeleteProgram(program);
      program = 0;
    }
  }
  // A linked program keeps its shaders; a failed one must not leave them behind.
  g.glDeleteShader(vertex);
  g.glDeleteShader(fragment);
  return program;
}

}  // namespace coreplayer
