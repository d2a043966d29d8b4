// `IVideoPlane`: a stage plane that shows video frames, behind the display list: one of the display context's
// hardware planes or the software plane. Beyond the placement it carries the colour description of its
// frames (the colour matrix, the plane-layout code and the range) and a pool of up to 24 frame surfaces,
// each busy while its frame is in use. The surfaces themselves are the subclass's: it makes, reuses and
// destroys them through the virtual operations here; the pool only decides which slot is used.
#pragma once

#include <cstdint>
#include <memory>

#include "player/core/player/stage_plane.h"

namespace coreplayer {

namespace vcodec {
struct VideoCodecHandle;
}

// One frame surface of a plane's pool; a subclass's surfaces derive from it.
struct PlaneSurface {
  virtual ~PlaneSurface() = default;
  int32_t width = 0;
  int32_t height = 0;
};

class IVideoPlane : public StagePlane {
 public:
  static constexpr int32_t kPoolSlots = 24;

  explicit IVideoPlane(CorePlayer* player = nullptr) : StagePlane(player) {}
  // The subclass destroys its own surfaces: whatever is left in the pool goes with the pool.
  ~IVideoPlane() override = default;

  // ---- what the View tells the plane after each layout
  // Its place: the viewport in device pixels (empty: not shown), pan and zoom.
  virtual void place(const SRECT& viewport, double panX, double panY, double zoomX, double zoomY) {}
  // Its position in the depth order of the layout.
  virtual void setIndex(int32_t index) {}
  // The plane shows its current frame again.
  virtual void refresh() {}
  // The video shown goes (the plane leaves the list).
  virtual void releaseVideo() {}

  // ---- sizes and kind
  // The decoded video's size (the placement's source size).
  int32_t videoWidth() const { return sourceWidth(); }
  int32_t videoHeight() const { return sourceHeight(); }
  // The size the plane presents, as its platform reports it.
  int32_t displayWidth() const { return displayWidth_; }
  int32_t displayHeight() const { return displayHeight_; }
  bool setDisplaySize(int32_t width, int32_t height) {
    displayWidth_ = width;
    displayHeight_ = height;
    return true;
  }
  // The decoded video has a new size: true when the plane takes it (the base takes none).
  virtual bool setVideoSize(int32_t width, int32_t height) { return false; }
  // The kind of surface: 3 the platform's own plane, 0 or 4 the renderers' planes.
  virtual int32_t surfaceKind() const { return 3; }
  virtual bool isAvailable() const { return true; }

  // ---- the colour description
  // The nine floats of `matrix` (null: all 0), the layout code of `formatIndex` (0..3 give 0..3, any other
  // -1) and the range value.
  void setColorInfo(const float* matrix, int32_t formatIndex, float range);
  // The layout code, and whether the frames are limited range (the range value is 0).
  void colorInfo(int32_t* layout, bool* limited) const;
  const float* colorMatrix() const { return matrix_; }
  // The supported colour space at `index` 0..7: the colour spaces 0 to 3, each limited and then full range
  // (0, 16, 1, 17, 2, 18, 3, 19). False for any other index, `*id` left alone.
  static bool colorSpaceAt(int32_t* id, int32_t index);
  // The colour space (-1 before one was set) and whether it is full range (luma offset 0).
  bool getColorSpace(int32_t* id, bool* fullRange) const;
  // The colour space `id` (its low four bits the matrix index) and range: the luma offset 0 for full range
  // and 16 for video range, and the YUV-to-RGB matrix of the index and range.
  bool setColorSpace(int32_t id, bool fullRange);
  float lumaOffset() const { return lumaOffset_; }

  // ---- the frame pool
  // The first slot that is not busy, starting after the last one handed out and wrapping around the slot
  // count; with every slot busy the count grows by one, up to 24 (then none). The slot's surface is made
  // for the frame size (first use) or reused, marked busy, and handed out.
  PlaneSurface* acquireSlot();
  // The slot's frame is no longer in use (nothing for an index outside the pool).
  void releaseSlot(int32_t index);
  // Every slot that is not busy loses its surface (destroyed).
  void releaseIdleSlots();
  // The surface of slot `index`, or with -1 of the slot after the last one handed out; none when there is
  // none (also right after a reset).
  PlaneSurface* slotAt(int32_t index) const;
  // Every slot of the count gets a surface of the new frame size (made or reused); nothing has been
  // handed out since.
  void resetSlots(int32_t width, int32_t height);
  // The frames are made for width x height: as `resetSlots`, with at least one slot. False for a size that
  // is not positive or when a surface cannot be made; a plane with frames of its own may refuse others.
  virtual bool allocateFrames(int32_t width, int32_t height);
  // A decoded picture goes into one of the plane's frame surfaces: true when the surface took it and the
  // plane shows it as its new frame. The base takes none.
  virtual bool takeFrame(PlaneSurface* surface, const vcodec::VideoCodecHandle& frame) { return false; }
  int32_t slotCount() const { return slotCount_; }
  bool slotBusy(int32_t index) const { return validSlot(index) && busy_[index]; }
  int32_t lastSlot() const { return lastSlot_; }
  int32_t frameWidth() const { return frameWidth_; }
  int32_t frameHeight() const { return frameHeight_; }

 protected:
  // Until the plane knows its picture's size, the picture is taken as the requested rectangle's size, so
  // that a plane is placed before its first frame.
  uint32_t preparePlacement(SRECT* destination, SRECT* source) override;

  // The surface operations of the pool. The defaults keep bare surfaces of the size asked for.
  virtual std::unique_ptr<PlaneSurface> makeSurface(int32_t width, int32_t height);
  virtual void reuseSurface(PlaneSurface& surface, int32_t width, int32_t height);
  virtual void destroySurface(std::unique_ptr<PlaneSurface> surface) {}

  // Slot `index` (0..23) holds a surface of width x height, made or reused; the count grows to cover it.
  // Null for an index outside the pool or when no surface could be made.
  PlaneSurface* fillSlot(int32_t index, int32_t width, int32_t height);
  // The range value as stored (the software plane's setting writes it).
  void setRange(float range) { range_ = range; }

  static bool validSlot(int32_t index) { return index >= 0 && index < kPoolSlots; }

 private:
  float matrix_[9] = {};
  int32_t layout_ = -1;
  float range_ = 0.0f;
  int32_t colorSpace_ = -1;
  float lumaOffset_ = 0.0f;
  int32_t displayWidth_ = 0;
  int32_t displayHeight_ = 0;
  std::unique_ptr<PlaneSurface> slots_[kPoolSlots];
  bool busy_[kPoolSlots] = {};
  int32_t slotCount_ = 0;
  int32_t frameWidth_ = 0;
  int32_t frameHeight_ = 0;
  int32_t lastSlot_ = -1;
};

}  // namespace coreplayer
