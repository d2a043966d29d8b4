// Compiling and linking one GLSL program from a vertex and a fragment source, for the device's fixed
// programs (the copy programs, the framebuffer sets' blit program). A shader that does not compile or a
// program that does not link leaves no GL object behind.
#pragma once

#include <string>

#include "platform/host/gfx/gl_api.h"

namespace coreplayer {

// The linked program (its shader objects already deleted: the program keeps them), or 0. On failure the
// driver's log goes to `log` when given.
host::gfx::GLuint linkGLProgram(const char* vertexSource, const char* fragmentSource,
                                std::string* log = nullptr);

}  // namespace coreplayer
