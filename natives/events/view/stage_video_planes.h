// The stage video planes of a View: each plane record holds what a script StageVideo sets (viewport in stage
// pixels, pan, zoom, depth, visibility) and the `IVideoPlane` that shows its frames, which the View lays out
// behind the stage before each present: the plane's placement (device viewport and source rectangle), the
// order by depth, and which planes the display context takes as its own hardware planes (the first one it
// refuses is drawn in software).
#pragma once

#include <cstdint>

#include "player/core/player/video_plane.h"
#include "player/movie/geom/srect.h"

namespace coreplayer {

// The script StageVideo a plane record serves. The View tells it when it clears its records (the StageVideo
// lets go of its source, frame provider and stage) and, without a word to the StageVideo itself, when the
// record goes with the View.
class StageVideoPlaneOwner {
 public:
  virtual void planeRecordCleared() = 0;
  virtual void planeRecordGone() = 0;

 protected:
  ~StageVideoPlaneOwner() = default;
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
  IVideoPlane* plane = nullptr;
  // The StageVideo of this record (not owned), null until the stage made its list of stage videos; it
  // copies what its script sets into the record.
  StageVideoPlaneOwner* owner = nullptr;
  // Set by each layout: the index in the depth order, the viewport in device pixels and the part of the
  // video's picture shown there (both empty while the plane is not placed).
  int32_t index = -1;
  SRECT deviceViewport;
  SRECT sourceRect;
};

}  // namespace coreplayer
