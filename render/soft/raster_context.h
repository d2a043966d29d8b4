// The rasteriser context `RRaster`: one per render target and pass (plus the band clones of the paint
// pass). This part of it holds the edges of a pass: they are bucketed by their first sub-scanline inside the
// clip, activated sub-scanline by sub-scanline into a list sorted by x, stepped down and retired. The colour
// records, the row writers and the banded paint pass build on these fields.
#pragma once

#include <cstdint>
#include <vector>

#include "player/movie/geom/srect.h"
#include "render/soft/edge.h"
#include "render/soft/raster_color.h"

namespace coreplayer {

class PixelCanvas;

// What the context needs of the core player.
class RasterPlayer {
 public:
  virtual ~RasterPlayer() = default;
  // Damaged content met while drawing (an edge without a fill).
  virtual void flagContentError() = 0;
  virtual int32_t contentVersion() const = 0;
};

class RRaster {
 public:
  RRaster();
  RRaster(const RRaster&) = delete;
  RRaster& operator=(const RRaster&) = delete;

  // The player whose content is drawn; its version picks float edges (above 12) and the stack depth.
  void setPlayer(RasterPlayer* p);
  // The clip in sub-pixel units: one dirty rectangle equal to it, and one bucket per sub-scanline.
  void setClip(const SRECT& subPixelClip);
  // Starts a paint pass: clears the buckets, the active lists, the edge bounds and the layer counter.
  void beginPaint();

  // Buckets the edges of one shape and prepares its fills (in list order, linked by `next`). clipFill is 0,
  // 1 or the clip record enclosing the shape. False when nothing was added: a GPU target, or fills that are
  // all fully transparent solid colours.
  bool addEdges(REdge* edges, RColor* fills, uintptr_t clipFill);
  void bucketEdges(REdge* edges, bool clearState);
  void nextLayer() { layerCounter += 0x10000; }
  bool holdsEdge(const REdge* edge) const;

  // Activates the edges that start at sub-scanline y (their crossing of y), keeping the list sorted.
  void addStartingEdges(int32_t y);
  void sortActiveEdges();
  // Retires the edges that end at t and steps the rest to sub-scanline t.
  void stepActiveEdges(int32_t t);
  // The class of an edge for the aligned-row shortcut: 2 unless it is a vertical line on whole pixel
  // columns; then 0 for a clip record's edge, else 1.
  uint8_t edgeClassOf(const REdge* edge) const;

  RActiveEdgeAllocator& activeEdgePool() { return *activeEdgeAllocator; }

  RColor* activeTop = nullptr;
  RColor* activeBottom = nullptr;
  bool needSort = false;
  RActiveEdge* activeEdges = nullptr;
  std::vector<REdge*> buckets;
  int32_t bucketCount = 0;
  int32_t y = 0;
  int32_t edgeYMin = 2147483647, edgeYMax = 0, edgeXMin = 2147483647, edgeXMax = 0;
  bool floatEdges = false;
  int32_t antialias = 2;
  int32_t bitmapQuality = 0;
  uint8_t dither16 = 1;
  bool linearLight = false;
  int32_t layerCounter = 0;
  bool readBackground = false;
  bool hasEdges = false;
  bool paintSuppressed = true;
  bool layerBlendsEnabled = false;
  RActiveEdgeAllocator* activeEdgeAllocator = &ownActiveEdges_;
  PixelCanvas* canvas = nullptr;
  SRECT clip;
  SRECT bounds;
  RasterPlayer* player = nullptr;
  int32_t dirtyCount = 0;
  SRECT dirty[3];
  int32_t contentVersion = 0;
  int32_t maxStack = 12;
  bool flattenAlpha = false;
  int32_t bandIndex = -1;
  int32_t classCount[3] = {0, 0, 0};
  int32_t rowShift = 0;

 private:
  void insertActive(RActiveEdge* e);
  void retire(RActiveEdge* e);

  RActiveEdgeAllocator ownActiveEdges_;
  // Where the previous insertion of this sub-scanline went; new edges of one bucket are often close.
  RActiveEdge* insertHint_ = nullptr;
};

}  // namespace coreplayer
