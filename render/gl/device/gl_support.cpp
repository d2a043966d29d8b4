#include "render/gl/device/gl_support.h"

#include <cstring>

#include "player/core/player/core_player.h"

namespace coreplayer {

bool glHasExtension(const char* list, const char* name) {
  if (!list || !name || !*name) return false;
  const size_t length = std::strlen(name);
  for (const char* p = list; *p;) {
    while (*p == ' ') p++;
    const char* end = std::strchr(p, ' ');
    const size_t entry = end ? size_t(end - p) : std::strlen(p);
    if (entry == length && std::strncmp(p, name, length) == 0) return true;
    p += entry;
  }
  return false;
}

host::gfx::GLenum drainGLErrors(CorePlayer* player, const std::function<host::gfx::GLenum()>& readError) {
  host::gfx::GLenum last = host::gfx::GL_NO_ERROR;
  // The queue holds at most one error per kind; the bound keeps a broken driver from looping here.
  for (int i = 0; i < 64; i++) {
    const host::gfx::GLenum error = readError();
    if (error == host::gfx::GL_NO_ERROR) break;
    last = error;
    if (error == host::gfx::GL_OUT_OF_MEMORY && player) player->notifyGPUOutOfMemory();
  }
  return last;
}

host::gfx::GLenum drainGLErrors(CorePlayer* player) {
  return drainGLErrors(player, [] { return host::gfx::gl().glGetError(); });
}

bool noGLError(CorePlayer* player) {
  return drainGLErrors(player) == host::gfx::GL_NO_ERROR;
}

void bindTextureWithSmoothing(host::gfx::GLuint texture, int32_t unit, int32_t smoothing,
                              host::gfx::GLenum* filter) {
  using namespace host::gfx;
  const GLFunctions& g = gl();
  g.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
  g.glBindTexture(GL_TEXTURE_2D, texture);
  const GLenum wanted = smoothing == 2 ? GL_LINEAR : GL_NEAREST;
  if (wanted == *filter) return;
  *filter = wanted;
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(wanted));
  g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(wanted));
}

}  // namespace coreplayer
