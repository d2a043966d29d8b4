// The GL layer's geometry, drawable properties and frame sink, each read and written under the layer's lock
// (the view tree sets them on the main thread; a present may read them elsewhere).
#include "platform/host/gfx/eagl_layer.h"

#include <cmath>
#include <limits>

namespace host::gfx {

namespace {

int32_t pixelsOf(double points, double scale) {
  const double pixels = std::nearbyint(points * scale);
  if (!(pixels > 0)) return 0;
  if (pixels >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(pixels);
}

}  // namespace

void EAGLLayer::setBounds(double width, double height) {
  std::lock_guard<std::mutex> lock(mutex_);
  width_ = std::isfinite(width) && width > 0 ? width : 0;
  height_ = std::isfinite(height) && height > 0 ? height : 0;
}

double EAGLLayer::boundsWidth() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return width_;
}

double EAGLLayer::boundsHeight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return height_;
}

void EAGLLayer::setContentsScale(double scale) {
  if (!std::isfinite(scale) || scale <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  scale_ = scale;
}

double EAGLLayer::contentsScale() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return scale_;
}

int32_t EAGLLayer::pixelWidth() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pixelsOf(width_, scale_);
}

int32_t EAGLLayer::pixelHeight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pixelsOf(height_, scale_);
}

void EAGLLayer::setOpaque(bool opaque) {
  std::lock_guard<std::mutex> lock(mutex_);
  opaque_ = opaque;
}

bool EAGLLayer::isOpaque() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return opaque_;
}

void EAGLLayer::setDrawableProperties(const EAGLDrawableProperties& properties) {
  std::lock_guard<std::mutex> lock(mutex_);
  properties_ = properties;
}

EAGLDrawableProperties EAGLLayer::drawableProperties() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return properties_;
}

void EAGLLayer::setFrameSink(std::shared_ptr<FrameSink> sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_ = std::move(sink);
}

std::shared_ptr<FrameSink> EAGLLayer::frameSink() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sink_;
}

uint64_t EAGLLayer::presentCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return presents_;
}

void EAGLLayer::notePresented() {
  std::lock_guard<std::mutex> lock(mutex_);
  presents_++;
}

}  // namespace host::gfx
