// The video texture of the GL 3D device: the frame source it owns, latching and sampling its frames.
#include "render/stage3d/gl/gl_video_texture3d.h"

#include "render/stage3d/gl/gl_constants.h"
#include "render/stage3d/gl/gl_device3d.h"

namespace coreplayer {

using namespace host::gfx;

GlVideoTexture3D::GlVideoTexture3D(GlDevice3D* device)
    : VideoTexture3DResource(device), binding(this, GL_TEXTURE_2D) {}

GlVideoTexture3D::~GlVideoTexture3D() {
  releaseStorage();
}

void GlVideoTexture3D::detach() {
  releaseStorage();
  VideoTexture3DResource::detach();
}

GlDevice3D* GlVideoTexture3D::glDevice() const {
  return static_cast<GlDevice3D*>(device());
}

void GlVideoTexture3D::releaseStorage() {
  if (GlDevice3D* d = glDevice()) releaseGlNames(binding, d);
  releaseTextureCharge();
  frameSource_.reset();
  format = 0;
}

bool GlVideoTexture3D::isValid() const {
  return isTextureFormat(format) && frameSource_ && frameSource_->hasCurrentFrame();
}

bool GlVideoTexture3D::setVideoTextureSize(int32_t w, int32_t h) {
  if ((w != width || h != height) && frameSource_) frameSource_->frameSink()->setFrameSize(w, h);
  return VideoTexture3DResource::setVideoTextureSize(w, h);
}

VideoFrameSink* GlVideoTexture3D::frameSink() const {
  return frameSource_ ? frameSource_->frameSink() : nullptr;
}

bool GlVideoTexture3D::allocateVideoTexture(int32_t, int32_t) {
  host::CriticalSectionLock hold(*lock);
  GlDevice3D* d = glDevice();
  if (!d) return false;
  if (frameSource_) return true;
  if (!d->platformContext()) return false;
  frameSource_ = d->platformContext()->createVideoFrameSource();
  if (!frameSource_) return false;
  updateBaseLevel(1);
  return true;
}

void GlVideoTexture3D::detachFrameSource() {
  frameSource_.reset();
}

bool GlVideoTexture3D::latchFrame(bool* stateChanged) {
  host::CriticalSectionLock hold(*lock);
  if (!needsLatch) return true;
  if (!frameSource_) return false;
  needsLatch = false;
  bool changed = false;
  const int32_t result = frameSource_->latchCurrentFrame(colorMatrix, colorSpace, lumaOffset, &changed);
  if (changed && stateChanged) *stateChanged = true;
  return result != 0;
}

bool GlVideoTexture3D::hasFrame() const {
  return frameSource_ && frameSource_->hasCurrentFrame() && frameSource_->currentFrameTarget() != 0;
}

void GlVideoTexture3D::refreshForSampler(int32_t sampler) {
  host::CriticalSectionLock hold(*lock);
  if (!samplingEnabled || !hasFrame()) return;
  binding.target = frameSource_->currentFrameTarget();
  binding.currentName = frameSource_->currentFrameName(sampler);
}

}  // namespace coreplayer
