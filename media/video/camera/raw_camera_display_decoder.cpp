#include "media/video/camera/raw_camera_display_decoder.h"

#include <cstring>
#include <utility>

#include "player/core/util/vexil_string.h"

namespace coreplayer {

int32_t RawCameraDisplayDecoder::describeCodec(VexilString* out) {
  if (out) out->assignCString("Software,RGB,Quarnel,,");
  return 1;
}

void RawCameraDisplayDecoder::pictureCopied() {
  frames_++;
  markNewFrame();
  if (BitmapBits* bits = targetBits()) bits->onPixelsChanged(nullptr);
}

void RawCameraDisplayDecoder::setSurfaces(std::unique_ptr<PlaneSurface> first,
                                          std::unique_ptr<PlaneSurface> second) {
  first_ = std::move(first);
  second_ = std::move(second);
  drained_ = false;
}

PlaneSurface* RawCameraDisplayDecoder::take(const std::unique_ptr<PlaneSurface>& surface) {
  if (closed_) return nullptr;
  newFrame_ = false;
  return surface.get();
}

PlaneSurface* RawCameraDisplayDecoder::takeFirstSurface() {
  return take(first_);
}

PlaneSurface* RawCameraDisplayDecoder::takeSecondSurface() {
  return take(second_);
}

void RawCameraDisplayDecoder::drop(std::unique_ptr<PlaneSurface>& surface,
                                   const std::unique_ptr<PlaneSurface>& other) {
  surface.reset();
  if (!other) drained_ = true;
}

void RawCameraDisplayDecoder::dropFirstSurface() {
  drop(first_, second_);
}

void RawCameraDisplayDecoder::dropSecondSurface() {
  drop(second_, first_);
}

void RawCameraDisplayDecoder::mirrorPixels(uint8_t* to, const uint8_t* from, size_t bytes) {
  const size_t n = bytes / 4;
  for (size_t i = 0; i < n; ++i) std::memcpy(to + i * 4, from + (n - 1 - i) * 4, 4);
}

}  // namespace coreplayer
