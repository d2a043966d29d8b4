// Inside the platform layer only: the writable GL function table behind `gl()`, which the call recorder
// swaps.
#pragma once

#include "platform/host/gfx/gl_api.h"

namespace host::gfx {

GLFunctions& glTable();

// Test hook of a subprocess run with `kOutOfMemoryAfterPresentVariable` set (elsewhere it does nothing): the
// next `glGetError` through the table answers `error`, once, before the GL's own errors.
void injectGLError(GLenum error);

}  // namespace host::gfx
