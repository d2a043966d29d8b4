// `StagePlane`: the common base of the planes that lie behind a view's display list (stage video planes, the
// GPU video planes, the Stage3D layer). It keeps what the plane's owner asks for (the requested rectangle in
// stage pixels, zoom and pan, the source picture's size) and works out where on the screen the picture goes
// and which part of the source is shown: the stage fitted into the view when the view shows it scaled, zoom
// and pan on the source, the clip to the visible area and the mirror the plane's flags ask for. What each
// kind of plane means by its flags, and what it does with a new placement, is the subclass's.
#pragma once

#include <cstdint>

#include "player/movie/geom/srect.h"

namespace coreplayer {

class CorePlayer;

// What a view tells the planes behind it, in screen pixels.
struct PlaneViewGeometry {
  SPOINT origin;            // the view's origin on the screen
  SRECT visible;            // the part of the view that is visible
  SRECT bounds;             // the view's full bounds
  bool scaled = false;      // the view shows the stage scaled into itself
  bool fullScreen = false;  // the player is in full screen
};

// The view that planes are placed in.
class PlaneView {
 public:
  virtual ~PlaneView() = default;
  virtual PlaneViewGeometry geometryForPlanes() const = 0;
};

class StagePlane {
 public:
  // The pre-step's flags.
  static constexpr uint32_t kKeepViewOrigin = 0x1;      // the view's origin and visible area as it gives them
  static constexpr uint32_t kClipToViewport = 0x2;      // clip the destination, moving the source with it
  static constexpr uint32_t kFlipVertically = 0x4;      // mirror the destination within the visible area
  static constexpr uint32_t kInViewCoordinates = 0x10;  // the destination is not mapped from the stage

  // The movie rectangle comes from `player` (null: there is none).
  explicit StagePlane(CorePlayer* player = nullptr) : player_(player) {}
  virtual ~StagePlane() = default;
  StagePlane(const StagePlane&) = delete;
  StagePlane& operator=(const StagePlane&) = delete;

  // Where the picture goes (screen pixels) and which part of the source it shows. False, with both outputs
  // left as they were, for a plane that is not placed or whose view is gone, an empty source, a destination
  // wholly outside the visible area, a zero divisor (a movie or destination of no size) or a coordinate
  // that reaches the empty-rectangle mark. With `fitToStage` false a fitted destination takes the stage's
  // size instead of its own. Every product of a coordinate and a size is taken in 64 bits or wider.
  bool computePlacement(SRECT* destination, SRECT* source, bool fitToStage);
  // Computes the placement and, when the destination, the source, the result or the generation changed
  // since the last time (always when `force` is set), stores it and calls `placementChanged`.
  void updatePlacement(bool force, bool fitToStage);

  // Zoom (clamped to 1..8 when used) and pan (clamped to -1..1), stored as floats.
  void setZoomPan(double zoomX, double zoomY, double panX, double panY);
  void setViewRect(const SRECT& rect) { viewRect_ = rect; }
  // In stage pixels; empty: nothing is shown.
  void setRequestedRect(const SRECT& rect) { requested_ = rect; }
  void setSourceSize(int32_t width, int32_t height) {
    sourceWidth_ = width;
    sourceHeight_ = height;
  }
  // The view the plane is placed in (null: gone) and its index there (-1: not placed).
  void setPlacement(PlaneView* view, int32_t index) {
    view_ = view;
    placementIndex_ = index;
  }
  // Something the placement does not see changed: the next update reports the placement again.
  void invalidatePlacement() { generation_++; }

  const SRECT& requestedRect() const { return requested_; }
  const SRECT& viewRect() const { return viewRect_; }
  // The visible area of the last computation.
  const SRECT& visibleArea() const { return viewport_; }
  float zoomX() const { return zoom_[0]; }
  float zoomY() const { return zoom_[1]; }
  float panX() const { return pan_[0]; }
  float panY() const { return pan_[1]; }
  int32_t placementIndex() const { return placementIndex_; }
  // The stored placement: what the last reported update computed (empty rectangles while false).
  const SRECT& destination() const { return destination_; }
  const SRECT& source() const { return source_; }
  bool placed() const { return result_; }

 protected:
  // The pre-step: both rectangles come in filled (the destination with the requested rectangle, the source
  // with the picture at the source size) and may be changed; the answer is the flags above.
  virtual uint32_t preparePlacement(SRECT* destination, SRECT* source) { return 0; }
  // A new placement was stored.
  virtual void placementChanged() {}

  int32_t sourceWidth() const { return sourceWidth_; }
  int32_t sourceHeight() const { return sourceHeight_; }

 private:
  CorePlayer* player_;
  PlaneView* view_ = nullptr;
  // Changed by invalidatePlacement; the update compares it with the one of its last report.
  uint32_t generation_ = 1;
  uint32_t reportedGeneration_ = 0;
  SRECT requested_;
  SRECT destination_;
  SRECT source_;
  bool result_ = false;
  SRECT viewRect_;
  SRECT viewport_;
  int32_t sourceWidth_ = 0;
  int32_t sourceHeight_ = 0;
  float zoom_[2] = {1.0f, 1.0f};
  float pan_[2] = {0.0f, 0.0f};
  int32_t placementIndex_ = 0;
};

}  // namespace coreplayer
