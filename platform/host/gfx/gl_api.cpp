// Filling the GL function table: each entry point of the list is looked up once with `eglGetProcAddress`. The
// process's EGL resolves core and extension names alike, and the pointers dispatch on the calling thread's
// current context, so one table serves every context and API.
#include "platform/host/gfx/gl_api.h"

// No X11 types: the display is surfaceless, and the X11 headers define macros such as None and Status.
#define EGL_NO_X11
#include <EGL/egl.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/host/gfx/eagl_context.h"
#include "platform/host/gfx/gl_table.h"

namespace host::gfx {

namespace {

// The error test hook: where the variable asks for it, the table's `glGetError` answers an injected error
// before the driver's.
std::atomic<GLenum> gInjectedError{GL_NO_ERROR};
GLenum (*gDriverGetError)() = nullptr;

GLenum injectedFirstGetError() {
  const GLenum injected = gInjectedError.exchange(GL_NO_ERROR);
  return injected != GL_NO_ERROR ? injected : gDriverGetError();
}

}  // namespace

GLFunctions& glTable() {
  static GLFunctions table;
  static std::once_flag loaded;
  std::call_once(loaded, [] {
#define TARRO_GL_LOAD(result, name, params, args) \
  table.name = reinterpret_cast<result(*) params>(eglGetProcAddress(#name));
    TARRO_GL_FUNCTIONS(TARRO_GL_LOAD)
#undef TARRO_GL_LOAD
    if (table.glGetError && std::getenv(kOutOfMemoryAfterPresentVariable)) {
      gDriverGetError = table.glGetError;
      table.glGetError = injectedFirstGetError;
    }
  });
  return table;
}

void injectGLError(GLenum error) {
  gInjectedError.store(error);
}

const GLFunctions& gl() {
  return glTable();
}

}  // namespace host::gfx
