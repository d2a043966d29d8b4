// A video plane's colour description and its pool of frame surfaces.
#include "player/core/player/video_plane.h"

#include <algorithm>

namespace coreplayer {

void VideoPlane::setColorInfo(const float* matrix, int32_t formatIndex, float range) {
  if (matrix) {
    std::copy(matrix, matrix + 9, matrix_);
  } else {
    std::fill(std::begin(matrix_), std::end(matrix_), 0.0f);
  }
  layout_ = formatIndex >= 0 && formatIndex <= 3 ? formatIndex : -1;
  range_ = range;
}

void VideoPlane::colorInfo(int32_t* layout, bool* limited) const {
  *layout = layout_;
  *limited = range_ == 0.0f;
}

bool VideoPlane::colorSpaceIndex(int32_t kind, int32_t* index) {
  if (kind < 0 || kind > 7) return false;
  *index = kind / 2 + (kind % 2) * 16;
  return true;
}

uint32_t VideoPlane::preparePlacement(SRECT* destination, SRECT* source) {
  if (sourceWidth() <= 0 || sourceHeight() <= 0)
    *source = destination->isEmpty() ? SRECT{} : SRECT{0, destination->width(), 0, destination->height()};
  return 0;
}

std::unique_ptr<PlaneSurface> VideoPlane::makeSurface(int32_t width, int32_t height) {
  auto s = std::make_unique<PlaneSurface>();
  s->width = width;
  s->height = height;
  return s;
}

void VideoPlane::reuseSurface(PlaneSurface& surface, int32_t width, int32_t height) {
  surface.width = width;
  surface.height = height;
}

PlaneSurface* VideoPlane::fillSlot(int32_t index, int32_t width, int32_t height) {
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

PlaneSurface* VideoPlane::acquireSlot() {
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

void VideoPlane::releaseSlot(int32_t index) {
  if (validSlot(index)) busy_[index] = false;
}

void VideoPlane::releaseIdleSlots() {
  for (int32_t i = 0; i < kPoolSlots; i++)
    if (!busy_[i] && slots_[i]) destroySurface(std::move(slots_[i]));
}

PlaneSurface* VideoPlane::slotAt(int32_t index) const {
  if (index == -1) {
    if (lastSlot_ < 0 || slotCount_ == 0) return nullptr;
    index = (lastSlot_ + 1) % slotCount_;
  }
  return validSlot(index) ? slots_[index].get() : nullptr;
}

void VideoPlane::resetSlots(int32_t width, int32_t height) {
  for (int32_t i = 0; i < slotCount_; i++) fillSlot(i, width, height);
  frameWidth_ = width;
  frameHeight_ = height;
  lastSlot_ = -1;
}

}  // namespace coreplayer
