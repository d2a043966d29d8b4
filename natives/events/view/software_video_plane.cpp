// The software stage-video plane: its frame surfaces, the colour settings, and each frame's conversion.
#include "natives/events/view/software_video_plane.h"

#include <algorithm>

namespace coreplayer {

namespace {

// The emulation's marker: 16 bytes (four pixels) from the second pixel of each of the first four rows, and
// as many ending four pixels before the right edge.
void markEmulatedFrame(SoftwareVideoPlane::FrameSurface& s) {
  constexpr uint32_t kMarker[4] = {0xFFFF00FFu, 0xFF00FF00u, 0xFFFF00FFu, 0xFF00FF00u};
  if (s.width < 10) return;
  for (int32_t row = 0; row < std::min(s.height, 4); row++) {
    uint32_t* line = s.pixels.data() + size_t(row) * size_t(s.width);
    std::copy(std::begin(kMarker), std::end(kMarker), line + 1);
    std::copy(std::begin(kMarker), std::end(kMarker), line + s.width - 8);
  }
}

}  // namespace

bool SoftwareVideoPlane::selectSlot(int32_t slot) {
  if (!validSlot(slot)) return false;
  bool resized;
  {
    std::lock_guard<std::mutex> hold(lock_);
    current_ = slot;
    visible_ = true;
    const PlaneSurface* s = slotAt(slot);
    const int32_t width = s ? s->width : 0, height = s ? s->height : 0;
    resized = width != lastWidth_ || height != lastHeight_;
    lastWidth_ = width;
    lastHeight_ = height;
  }
  if (resized) refresh();
  return true;
}

SoftwareVideoPlane::FrameSurface* SoftwareVideoPlane::sizeSlot(int32_t slot, int32_t width, int32_t height) {
  if (!validSlot(slot) || width <= 0 || height <= 0) return nullptr;
  return static_cast<FrameSurface*>(fillSlot(slot, width, height));
}

std::unique_ptr<PlaneSurface> SoftwareVideoPlane::makeSurface(int32_t width, int32_t height) {
  auto s = std::make_unique<FrameSurface>();
  reuseSurface(*s, width, height);
  return s;
}

void SoftwareVideoPlane::reuseSurface(PlaneSurface& surface, int32_t width, int32_t height) {
  auto& s = static_cast<FrameSurface&>(surface);
  if (s.width == width && s.height == height && !s.pixels.empty()) return;
  s = FrameSurface{};
  s.pixels.assign(size_t(std::max(width, 0)) * size_t(std::max(height, 0)), 0);
  s.width = width;
  s.height = height;
}

uint32_t SoftwareVideoPlane::preparePlacement(SRECT* destination, SRECT* source) {
  int32_t width, height;
  {
    std::lock_guard<std::mutex> hold(lock_);
    width = lastWidth_;
    height = lastHeight_;
  }
  if (width > 0 && height > 0) {
    *source = SRECT{0, width, 0, height};
    return 0;
  }
  return IVideoPlane::preparePlacement(destination, source);
}

void SoftwareVideoPlane::setColorSettings(int32_t colorSpace, bool fullRange) {
  std::lock_guard<std::mutex> hold(lock_);
  colorSpace_ = colorSpace;
  setRange(fullRange ? 1.0f : 0.0f);
}

bool SoftwareVideoPlane::convertFrame(int32_t slot, const YuvPlanes& frame, double cbToBlue,
                                      int32_t workers) {
  if (!frame.y || !frame.u || !frame.v) return false;
  std::lock_guard<std::mutex> hold(lock_);
  FrameSurface* s = sizeSlot(slot, frame.width, frame.height);
  if (!s) return false;
  int32_t layout;
  bool videoRange;
  colorInfo(&layout, &videoRange);
  const int32_t kind = yuvMatrixKind(cbToBlue, videoRange);
  if (!converter_ || converter_->kind() != kind || converter_->videoRange() != videoRange) {
    converter_ = std::make_unique<YuvConverter>(kind, videoRange);
    converterBuilds_++;
  }
  converter_->convertFrame(frame, s->pixels.data(), size_t(s->width) * 4, workers);
  if (emulation_) markEmulatedFrame(*s);
  s->kind = kind;
  s->videoRange = videoRange;
  s->dirty = true;
  return true;
}

const SoftwareVideoPlane::FrameSurface* SoftwareVideoPlane::slot(int32_t index) const {
  return validSlot(index) ? static_cast<const FrameSurface*>(slotAt(index)) : nullptr;
}

void SoftwareVideoPlane::place(const SRECT& viewport, double, double, double, double) {
  viewport_ = viewport;
}

}  // namespace coreplayer
