// A video plane's colour description and its pool of frame surfaces.
#include "player/core/player/video_plane.h"

#include <algorithm>

#include "media/codecs/video_codec_handle.h"

namespace coreplayer {

void IVideoPlane::setColorInfo(const float* matrix, int32_t formatIndex, float range) {
  if (matrix) {
    std::copy(matrix, matrix + 9, matrix_);
  } else {
    std::fill(std::begin(matrix_), std::end(matrix_), 0.0f);
  }
  layout_ = formatIndex >= 0 && formatIndex <= 3 ? formatIndex : -1;
  range_ = range;
}

void IVideoPlane::colorInfo(int32_t* layout, bool* limited) const {
  *layout = layout_;
  *limited = range_ == 0.0f;
}

bool IVideoPlane::colorSpaceAt(int32_t* id, int32_t index) {
  if (index < 0 || index > 7) return false;
  *id = index / 2 + (index % 2) * 16;
  return true;
}

bool IVideoPlane::getColorSpace(int32_t* id, bool* fullRange) const {
  *id = colorSpace_;
  *fullRange = lumaOffset_ == 0.0f;
  return true;
}

bool IVideoPlane::setColorSpace(int32_t id, bool fullRange) {
  colorSpace_ = id;
  lumaOffset_ = fullRange ? 0.0f : 16.0f;
  vcodec::yuvColorMatrix(id & 15, fullRange, matrix_);
  return true;
}

uint32_t IVideoPlane::preparePlacement(SRECT* destination, SRECT* source) {
  if (sourceWidth() <= 0 || sourceHeight() <= 0)
    *source = destination->isEmpty() ? SRECT{} : SRECT{0, destination->width(), 0, destination->height()};
  return 0;
}

std::unique_ptr<PlaneSurface> IVideoPlane::makeSurface(int32_t width, int32_t height) {
  auto s = std::make_unique<PlaneSurface>();
  s->width = width;
  s->height = height;
  return s;
}

void IVideoPlane::reuseSurface(PlaneSurface& surface, int32_t width, int32_t height) {
  surface.width = width;
  surface.height = height;
}

PlaneSurface* IVideoPlane::fillSlot(int32_t index, int32_t width, int32_t height) {
  if (!validSlot(index)) return nullptr;
  if (slots_[index]) {
    reuseSurface(*slots_[index], width, height);
  } else {
    slots_[index] = makeSurface(width, height);
    if (!slots_[index]) return nullptr;
  }
  slotCount_ = std::max(slotCount_, index + 1);
  return slots_[index].get();
}

PlaneSurface* IVideoPlane::acquireSlot() {
  int32_t chosen = -1;
  for (int32_t step = 1; step <= slotCount_ && chosen < 0; step++) {
    const int32_t i = (lastSlot_ + step) % slotCount_;
    if (!busy_[i]) chosen = i;
  }
  if (chosen < 0) {
    if (slotCount_ >= kPoolSlots) return nullptr;
    chosen = slotCount_;
  }
  PlaneSurface* s = fillSlot(chosen, frameWidth_, frameHeight_);
  if (!s) return nullptr;
  busy_[chosen] = true;
  lastSlot_ = chosen;
  return s;
}

void IVideoPlane::releaseSlot(int32_t index) {
  if (validSlot(index)) busy_[index] = false;
}

void IVideoPlane::releaseIdleSlots() {
  for (int32_t i = 0; i < kPoolSlots; i++)
    if (!busy_[i] && slots_[i]) destroySurface(std::move(slots_[i]));
}

PlaneSurface* IVideoPlane::slotAt(int32_t index) const {
  if (index == -1) {
    if (lastSlot_ < 0 || slotCount_ == 0) return nullptr;
    index = (lastSlot_ + 1) % slotCount_;
  }
  return validSlot(index) ? slots_[index].get() : nullptr;
}

void IVideoPlane::resetSlots(int32_t width, int32_t height) {
  for (int32_t i = 0; i < slotCount_; i++) fillSlot(i, width, height);
  frameWidth_ = width;
  frameHeight_ = height;
  lastSlot_ = -1;
}

bool IVideoPlane::allocateFrames(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return false;
  for (int32_t i = 0; i < std::max(slotCount_, 1); i++)
    if (!fillSlot(i, width, height)) return false;
  frameWidth_ = width;
  frameHeight_ = height;
  lastSlot_ = -1;
  return true;
}

}  // namespace coreplayer
