// Worker contexts in the device's share group.
#include "render/stage3d/gl/gl_upload_context.h"

#include "platform/host/gfx/gl_api.h"

namespace coreplayer {

using namespace host::gfx;

bool GlUploadContext::enter() {
  if (!sharegroup_) return false;
  // The thread holds its current context; leaving drops it.
  std::shared_ptr<EAGLContext> context = EAGLContext::initWithAPI(api_, sharegroup_);
  return context && EAGLContext::setCurrentContext(context);
}

void GlUploadContext::leave() {
  if (!EAGLContext::currentContext()) return;
  gl().glFinish();
  EAGLContext::setCurrentContext(nullptr);
}

}  // namespace coreplayer
