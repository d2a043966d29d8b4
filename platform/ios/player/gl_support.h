// The GL helpers of the platform layer: the extension-list test and the drain of the GL error queue, which
// turns an out-of-memory error into a close of the player at its next entry.
#pragma once

#include <functional>

#include "platform/host/gfx/gl_api.h"

namespace coreplayer {
class CorePlayer;
}

namespace ios {

// True when `name` is a whole entry of the space-separated `list`.
bool glHasExtension(const char* list, const char* name);
// Reads errors until GL_NO_ERROR and answers the last one (GL_NO_ERROR when none was pending). The first
// GL_OUT_OF_MEMORY on a player whose close is not requested yet requests it (the next entry closes the
// player) and tells the player about the GPU's memory. `readError` stands for glGetError (tests).
host::gfx::GLenum drainGLErrors(coreplayer::CorePlayer* player);
host::gfx::GLenum drainGLErrors(coreplayer::CorePlayer* player,
                                const std::function<host::gfx::GLenum()>& readError);
// True when no error was pending (the queue is drained).
bool noGLError(coreplayer::CorePlayer* player);

}  // namespace ios
