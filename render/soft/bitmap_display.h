// Bitmap display objects: the record tying a Bitmap node to the bitmap core it shows, the fast path that
// copies the core's pixels onto the stage when the placement is a whole-pixel, unscaled one, and the
// resized copy of a core that the displacement-map filter asks for.
#pragma once

#include <cstdint>

#include "player/movie/geom/srect.h"
#include "render/soft/bitmap_core.h"
#include "render/soft/bitmap_draw.h"
#include "render/soft/bitmap_snapping.h"

namespace coreplayer {

class RRaster;

// One per Bitmap node: the core shown, the node listening to it, the dirty rectangle its change
// notifications grow, pixel snapping (1 "always", 2 "auto", others never) and smoothing.
struct BitmapDisplayState {
  static constexpr int32_t kSnapAlways = 1;
  static constexpr int32_t kSnapAuto = 2;

  SBitmapCore* core = nullptr;
  BitmapListener* listener = nullptr;
  SRECT dirty;
  int32_t pixelSnapping = kSnapAuto;
  bool smoothing = false;
  const void* character = nullptr;

  void init(SBitmapCore* c, BitmapListener* node, const void* shownCharacter);
  void setListener(BitmapListener* node);
  // Stops listening; true when that destroyed the core (its last user, made by SBitmapCore::create).
  bool release();
};

// What the fast path needs of a Bitmap node.
class BitmapNode {
 public:
  virtual ~BitmapNode() = default;
  // The display character kind (12 for a Bitmap).
  virtual int32_t characterKind() const = 0;
  virtual BitmapDisplayState* bitmapState() = 0;
  virtual bool has3DTransform() const { return false; }
  // The display-list flag that keeps a node off both fast paths.
  virtual bool specialDraw() const { return false; }
};

// The GPU renderer of the main window, when there is one: it takes the bitmap with the placement (scale
// 20, flags 0) and answers whether it handled it.
class BitmapGpuRenderer {
 public:
  virtual ~BitmapGpuRenderer() = default;
  virtual int32_t drawBitmap(DrawableBitmap& bitmap, const DrawPlacement& placement, int32_t scale,
                             int32_t flags) = 0;
};

// Puts a Bitmap node on the raster's canvas without rasterising when it can. placement.matrix maps twips
// to sub-pixels of the raster. 1: handled (drawn or nothing to draw); 0: the caller rasterises the bitmap
// as a quad with a bitmap fill.
int32_t drawBitmapNode(BitmapNode& node, RRaster& raster, const DrawPlacement& placement, const SRECT* clip,
                       BitmapGpuRenderer* gpu);

// The same copy for a bitmap of the player's own (a placed bitmap's decoded pixels, 32-bit), which nothing
// clips and no 3D transform or special draw keeps off the path: 1 handled, 0 rasterise (as a quad with a
// bitmap fill). pixelSnapping as in BitmapDisplayState.
int32_t drawBitmapPixels(DrawableBitmap& bitmap, RRaster& raster, const DrawPlacement& placement,
                         int32_t pixelSnapping);

// The core's resized copy of w x h (the displacement map's scaled map), redrawn when the core changed.
// Without storage for it the copy stays null.
void ensureScaledCopy(SBitmapCore& core, int32_t w, int32_t h, int32_t factor, RasterPlayer* player,
                      BitmapFillMaker* fills);

}  // namespace coreplayer
