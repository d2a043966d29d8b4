// The stage video planes of a View: each plane record holds what a script StageVideo sets (viewport in stage
// pixels, pan, zoom, depth, visibility) and the `VideoPlane` that shows its frames, which the View lays out
// behind the stage before each present: the viewport in device pixels, the order by depth, and which planes
// the display context takes as its own hardware planes (the first one it refuses is drawn in software).
#pragma once

#include <cstdint>

#include "player/movie/geom/srect.h"

namespace coreplayer {

// What shows a plane's decoded frames: one of the display context's hardware planes or the software plane.
class VideoPlane {
 public:
  virtual ~VideoPlane() = default;
  // The plane's place after a layout: its viewport in device pixels (empty: not shown), pan and zoom.
  virtual void place(const SRECT& viewport, double panX, double panY, double zoomX, double zoomY) {}
  // Its position in the depth order of the layout.
  virtual void setIndex(int32_t index) {}
  // The plane shows its current frame again.
  virtual void refresh() {}
  // The video shown goes (the plane leaves the list).
  virtual void releaseVideo() {}
};

struct StageVideoPlane {
  // x min, y min, x max, y max in stage pixels.
  double viewport[4] = {0, 0, 0, 0};
  double panX = 0;
  double panY = 0;
  double zoomX = 1;
  double zoomY = 1;
  int32_t depth = 0;
  bool visible = true;
  // Not owned; null while no video is attached.
  VideoPlane* plane = nullptr;
  // Set by each layout: the index in the depth order and the viewport in device pixels.
  int32_t index = -1;
  SRECT deviceViewport;
};

}  // namespace coreplayer
