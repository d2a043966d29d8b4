// The software canvas's memory and its flush into the display context's texture.
#include "platform/ios/view/software_canvas.h"

#include "platform/host/gfx/eagl_context.h"
#include "platform/host/gfx/gl_api.h"
#include "platform/ios/view/software_display_context.h"
#include "vm/gc/fixed_malloc.h"

namespace ios {

using namespace host::gfx;

SoftwareCanvas::SoftwareCanvas(coreplayer::CanvasOwner* owner, int32_t width, int32_t height, uint32_t format,
                               int32_t flags, SoftwareDisplayContext* display)
    : BitmapContextCanvas(owner, width, height, format, flags), display_(display) {}

SoftwareCanvas::~SoftwareCanvas() {
  // Releasing a bitmap context writes its pending drawing into the memory: it must still be there.
  releaseContext();
  if (allocation_) QZgc::systemFree(allocation_);
}

uint8_t* SoftwareCanvas::allocatePixels(int32_t width, int32_t height, int32_t bitsPerPixel,
                                        int32_t rowBytes) {
  if (allocation_) QZgc::systemFree(allocation_);
  allocation_ = QZgc::systemAlloc(size_t(rowBytes) * size_t(height) + 15);
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(allocation_) + 15) & ~uintptr_t{15};
  return reinterpret_cast<uint8_t*>(aligned);
}

void SoftwareCanvas::flush(uint32_t word) {
  if ((word & 1) || !(creationFlags() & kCanvasUploadOnFlush)) return;
  const coreplayer::PixelRect& r = lockRect();
  const int32_t top = r.ymin;
  const int32_t bottom = r.ymax;
  if (bottom <= top) return;
  if (display_) {
    if (!display_->isOwnerThread()) {
      display_->keepDirtyRows(top, bottom);
      return;
    }
    const std::shared_ptr<EAGLContext>& context = display_->eaglContext();
    if (!context || !EAGLContext::setCurrentContext(context)) return;
  } else if (!EAGLContext::currentContext()) {
    return;  // no texture is bound anywhere on this thread
  }
  gl().glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, width(), bottom - top, GL_BGRA, GL_UNSIGNED_BYTE,
                       pixels() + int64_t{getRowBytes()} * top);
}

}  // namespace ios
