// The video texture of the GL 3D device. It holds no pixels of its own: its frame source (made through the
// platform context on the first `allocateVideoTexture`) takes the producers' frames, and the texture latches
// the newest one before a draw and points its binding at the frame's GL texture when a sampler uses it. It
// is never a render target. A platform's texture that plays through the platform's media player derives
// from it.
#pragma once

#include <cstdint>
#include <memory>

#include "render/stage3d/gl/gl_texture_binding.h"
#include "render/stage3d/gl/gpu_video_frame_source.h"
#include "render/stage3d/texture3d.h"

namespace coreplayer {

class GlDevice3D;

class GlVideoTexture3D : public VideoTexture3DResource {
 public:
  explicit GlVideoTexture3D(GlDevice3D* device);
  ~GlVideoTexture3D() override;
  void detach() override;
  // A format and a frame source holding a current frame.
  bool isValid() const override;

  // Tells the frame sink first when the size changes and a source exists.
  bool setVideoTextureSize(int32_t width, int32_t height) override;
  // Null without a frame source.
  VideoFrameSink* frameSink() const override;
  // Makes the frame source (the size is not used); true when one exists afterwards.
  bool allocateVideoTexture(int32_t width, int32_t height) override;
  void detachFrameSource() override;
  // True at once without a pending frame; false without a source (the frame stays pending).
  bool latchFrame(bool* stateChanged) override;
  void markNewFrame() override { needsLatch = true; }
  // The source exists and names a GL texture for its current frame.
  bool hasFrame() const override;
  // Points the binding at the current frame, brought into GL on texture unit `sampler`, while sampling is
  // enabled and there is a frame.
  virtual void refreshForSampler(int32_t sampler);
  GlDevice3D* glDevice() const;

  GlTextureBinding binding;
  bool needsLatch = true;

 private:
  void releaseStorage();

  std::unique_ptr<GpuVideoFrameSource> frameSource_;
};

}  // namespace coreplayer
