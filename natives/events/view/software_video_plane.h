// The stage-video plane drawn in software, for the plane that the display context does not take: its pool's
// frame surfaces (up to 24, `IVideoPlane`'s) hold ARGB pixels that a planar YUV frame is converted into, one
// of them current. The conversion's matrix kind follows each frame's Cb-to-blue coefficient, and its
// converter is made again only when the kind or the range changes; rows go in bands to up to 15 workers.
// The plane's picture is the current frame.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "media/codecs/yuv_convert.h"
#include "player/core/player/video_plane.h"

namespace coreplayer {

class SoftwareVideoPlane final : public IVideoPlane {
 public:
  static constexpr int32_t kSlots = kPoolSlots;

  struct FrameSurface : PlaneSurface {
    std::vector<uint32_t> pixels;  // width x height ARGB words, top row first
    int32_t kind = -1;             // of the last conversion; -1 before one
    bool videoRange = false;
    bool dirty = false;
  };

  // With `emulation` (the platform's stage-video emulation), converted frames carry a marker in their first
  // four rows. The stage it is fitted to is `player`'s (null: none).
  explicit SoftwareVideoPlane(bool emulation = false, CorePlayer* player = nullptr)
      : IVideoPlane(player), emulation_(emulation) {}

  // The slot (0..23) becomes current and the plane visible; a frame size other than the last one is taken
  // over and the plane refreshed. False for a slot out of range.
  bool selectSlot(int32_t slot);
  // The pool slot's surface for a frame of width x height: kept when it has that size, else made anew.
  // Null for a slot out of range or a size that is not positive.
  FrameSurface* sizeSlot(int32_t slot, int32_t width, int32_t height);
  // The frames' range: full range, or video range with its black level of 16 (the plane's range value 0).
  void setColorSettings(int32_t colorSpace, bool fullRange);
  // Converts a frame into the slot (sized to the frame), with the matrix kind of its Cb-to-blue coefficient,
  // on up to `workers` worker bands. False for a slot out of range or a frame without planes.
  bool convertFrame(int32_t slot, const YuvPlanes& frame, double cbToBlue, int32_t workers);

  // The pool slot's surface; null out of range or before the slot was first filled.
  const FrameSurface* slot(int32_t index) const;
  int32_t currentSlot() const { return current_; }
  bool visible() const { return visible_; }
  int32_t refreshes() const { return refreshes_; }
  // How many converters were made (one per change of kind or range).
  int32_t converterBuilds() const { return converterBuilds_; }

  // ---- IVideoPlane
  void place(const SRECT& viewport, double panX, double panY, double zoomX, double zoomY) override;
  void refresh() override { refreshes_++; }
  const SRECT& viewport() const { return viewport_; }

 protected:
  // The picture is the current frame (the requested size before one).
  uint32_t preparePlacement(SRECT* destination, SRECT* source) override;
  std::unique_ptr<PlaneSurface> makeSurface(int32_t width, int32_t height) override;
  void reuseSurface(PlaneSurface& surface, int32_t width, int32_t height) override;

 private:
  std::mutex lock_;
  bool emulation_;
  int32_t current_ = -1;
  bool visible_ = false;
  int32_t lastWidth_ = 0;
  int32_t lastHeight_ = 0;
  int32_t colorSpace_ = 0;
  std::unique_ptr<YuvConverter> converter_;
  int32_t converterBuilds_ = 0;
  int32_t refreshes_ = 0;
  SRECT viewport_;
};

}  // namespace coreplayer
