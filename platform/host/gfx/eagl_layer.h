// The GL layer of a view (the stand-in for the platform's EAGL layer): its bounds in points, its contents
// scale, its drawable properties and the frame sink its presented frames go to. A context's
// `renderbufferStorage:fromDrawable:` sizes a colour renderbuffer from `pixelWidth` × `pixelHeight`, and
// `presentRenderbuffer:` hands the renderbuffer's pixels to `frameSink`.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/host/gfx/frame_sink.h"

namespace host::gfx {

enum EAGLColorFormat { kEAGLColorFormatRGBA8, kEAGLColorFormatRGB565 };

// The drawable properties dictionary, as named fields (`kEAGLDrawablePropertyRetainedBacking`,
// `kEAGLDrawablePropertyColorFormat`).
struct EAGLDrawableProperties {
  bool retainedBacking = false;
  EAGLColorFormat colorFormat = kEAGLColorFormatRGBA8;
};

class EAGLLayer {
 public:
  EAGLLayer() = default;
  EAGLLayer(const EAGLLayer&) = delete;
  EAGLLayer& operator=(const EAGLLayer&) = delete;

  // Bounds size in points (the origin does not change the drawable).
  void setBounds(double width, double height);
  double boundsWidth() const;
  double boundsHeight() const;
  void setContentsScale(double scale);  // a scale that is not positive and finite is ignored
  double contentsScale() const;
  // The drawable's size in pixels: bounds × contents scale, rounded to the nearest integer (0 for empty
  // bounds).
  int32_t pixelWidth() const;
  int32_t pixelHeight() const;

  void setOpaque(bool opaque);
  bool isOpaque() const;
  void setDrawableProperties(const EAGLDrawableProperties& properties);
  EAGLDrawableProperties drawableProperties() const;

  // Where presented frames go; none drops them (they are still presented).
  void setFrameSink(std::shared_ptr<FrameSink> sink);
  std::shared_ptr<FrameSink> frameSink() const;
  uint64_t presentCount() const;
  void notePresented();  // called by the context's present

 private:
  mutable std::mutex mutex_;
  double width_ = 0;
  double height_ = 0;
  double scale_ = 1;
  bool opaque_ = false;
  EAGLDrawableProperties properties_;
  std::shared_ptr<FrameSink> sink_;
  uint64_t presents_ = 0;
};

}  // namespace host::gfx
