// The GL helpers every GL user of the player shares: the extension-list test (whole entries only) and the
// drain of the GL error queue, which reports an out-of-memory error to the player (it closes at its next
// entry).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/host/gfx/gl_api.h"

namespace coreplayer {

class CorePlayer;

// True when `name` is a whole entry of the space-separated `list`.
bool glHasExtension(const char* list, const char* name);
// Reads errors until GL_NO_ERROR and answers the last one (GL_NO_ERROR when none was pending). A
// GL_OUT_OF_MEMORY goes to the player (`CorePlayer::notifyGPUOutOfMemory`: the first asks it to close).
// `readError` stands for glGetError (tests).
host::gfx::GLenum drainGLErrors(CorePlayer* player);
host::gfx::GLenum drainGLErrors(CorePlayer* player, const std::function<host::gfx::GLenum()>& readError);
// True when no error was pending (the queue is drained).
bool noGLError(CorePlayer* player);
// Binds `texture` on `unit` and sets its filter for smoothing 2 (linear, else nearest) unless `*filter`
// (the last one set on it) is already that.
void bindTextureWithSmoothing(host::gfx::GLuint texture, int32_t unit, int32_t smoothing,
                              host::gfx::GLenum* filter);

}  // namespace coreplayer
