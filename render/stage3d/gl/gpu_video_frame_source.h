// What a GL video texture asks of the GPU renderer's frame source: the sink the producers (a stream's video
// renderer, a camera) deliver decoded frames into, the current frame, and bringing that frame into GL. The
// texture owns its source; the platform GL context makes one when it has a GPU renderer.
#pragma once

#include <cstdint>

#include "platform/host/gfx/gl_api.h"

namespace coreplayer {

class VideoFrameSink {
 public:
  virtual ~VideoFrameSink() = default;
  // (Re)allocates the frame buffers for frames of that size.
  virtual void setFrameSize(int32_t width, int32_t height) = 0;
  // A whole frame of the size last set, 32-bit pixels in BGRA byte order with rows `strideBytes` apart,
  // becomes the current frame; false (nothing changed) without a size or with rows shorter than the width.
  virtual bool writeFrame(const uint8_t* bgra, int32_t strideBytes) = 0;
};

class GpuVideoFrameSource {
 public:
  virtual ~GpuVideoFrameSource() = default;
  virtual VideoFrameSink* frameSink() = 0;
  // Whether there is a current frame (its index within the frame count, the frame present).
  virtual bool hasCurrentFrame() const = 0;
  // 0 without a current frame; else the GL name of its texture, created or refreshed on texture unit
  // GL_TEXTURE0 + unit.
  virtual host::gfx::GLuint currentFrameName(int32_t unit) = 0;
  // 0 without a current frame, else the target of its texture.
  virtual host::gfx::GLenum currentFrameTarget() const = 0;
  // 0 without a current frame, 1 when the frame needs nothing; otherwise sets *changed and converts the
  // frame with the colour conversion (a 3 x 3 matrix, the colour space id, the luma offset), answering the
  // conversion's result.
  virtual int32_t latchCurrentFrame(const float* colorMatrix, int32_t colorSpace, float lumaOffset,
                                    bool* changed) = 0;
};

}  // namespace coreplayer
