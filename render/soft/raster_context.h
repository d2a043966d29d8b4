// The rasteriser context `RRaster`: one per render target and pass (plus the band clones of the paint
// pass). This part of it holds the edges of a pass: they are bucketed by their first sub-scanline inside the
// clip, activated sub-scanline by sub-scanline into a list sorted by x, stepped down and retired. The colour
// records, the row writers and the banded paint pass build on these fields.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/movie/geom/color.h"
#include "player/movie/geom/srect.h"
#include "render/soft/edge.h"
#include "render/soft/raster_color.h"
#include "render/soft/raster_pixels.h"
#include "render/soft/raster_run.h"

class Telemetry;

namespace coreplayer {

class Canvas;
class FillBitmap;
class GradientRampCache;

// The worker threads a paint pass may split its rows over (the platform's background thread pool).
class RasterWorkers {
 public:
  virtual ~RasterWorkers() = default;
  virtual int processorCount() const = 0;
  // Reserves up to max idle workers; returns how many.
  virtual int acquireIdle(int max) = 0;
  // Runs job on reserved worker i; wait(i) returns when it has finished (at once when it never ran).
  virtual void post(int i, void (*job)(void*), void* arg) = 0;
  virtual void wait(int i) = 0;
};

// What the context needs of the core player.
class RasterPlayer {
 public:
  virtual ~RasterPlayer() = default;
  // Damaged content met while drawing (an edge without a fill).
  virtual void flagContentError() = 0;
  virtual int32_t contentVersion() const = 0;
  virtual Telemetry* telemetry() { return nullptr; }
  // The player's shared gradient ramps; without one each gradient record builds its own ramp.
  virtual std::shared_ptr<GradientRampCache> gradientRamps() { return nullptr; }
};

class RRaster {
 public:
  static constexpr int kMaxWorkers = 15;
  static constexpr int kMaxBitmapRects = 16;

  RRaster();
  ~RRaster();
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
  // all fully transparent solid colours. With `layerPath` (the blend groups the shape is drawn in) the
  // current layer number becomes the id of the path's top level, and every fill gets its own copy of the
  // path, with a normal level pushed above a top level that blends; without one the fills leave the groups
  // an earlier pass put them in.
  bool addEdges(REdge* edges, RColor* fills, uintptr_t clipFill, RLayerPath* layerPath = nullptr);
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

  // Set-up around the paint pass. attach binds a target canvas (or none) and clips to rect (pixels) when
  // given; the clip and the dirty rectangles are kept in sub-pixel units.
  void attach(Canvas* target, const SRECT* rect, int32_t antialiasFactor);
  void setDirtyRects(const SRECT* rects, int n);
  bool intersectsDirty(const SRECT& rect) const;
  // The stage background over the whole clip (colour 0xAARRGGBB, alpha forced to 255), or with eraseOnly a
  // transparent clip; then the erase rectangles (pixels), which become transparent.
  void setBackground(SRGB color, bool eraseOnly, const SRECT* eraseRects, int n);
  void addEraseRects(const SRECT* rects, int n);
  // Rectangles (pixels) painted opaque black, for content that shows through them, or showing the source
  // rectangle of a bitmap scaled onto them; at most 16 between two releases. False when the limit is reached.
  bool addBitmapRect(const SRECT& rect, std::shared_ptr<FillBitmap> bitmap = nullptr,
                     const SRECT* source = nullptr, bool smooth = false);
  void releaseBitmapRects();
  void releaseBackground();
  // Paints what was added since beginPaint, then starts a new pass over the painted pixels.
  void flush();
  void paintBits();
  bool enter3DMode();
  void leave3DMode() { mode3D = false; }

  // The scan loop over sub-scanlines [top, bottom); edges that begin at startScan or below are gathered.
  void renderBand(int32_t startScan, int32_t top, int32_t bottom);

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
  Canvas* canvas = nullptr;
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
  int32_t lastX = 0;
  uint8_t* rowPixels = nullptr;
  int32_t pixelRow = 0;
  uint8_t* pixels = nullptr;
  uint8_t* pixelsEnd = nullptr;
  int32_t rowBytes = 0;
  int32_t pixelFormat = 3;
  int32_t height = 0;
  int32_t xOffset = 0;
  bool bottomUp = false;
  WriteRowFn writeRow = nullptr;
  ReadRowFn readRow = readRowClear;
  // The workers' bands, and last the calling thread's own: while bands run, no one paints with the records
  // themselves, whose passing state (mode, group cursor) a band's first use copies.
  RRaster* bands[kMaxWorkers + 1] = {};
  int32_t bandStartScan = 0, bandTop = 0, bandBottom = 0;
  RasterWorkers* workers = nullptr;
  int32_t flushCount = 0;
  bool clearOnFirstFlush = false;
  bool mode3D = false;
  // Edges crossed one after the other as on the sub-scanline before, from a place where at most one record
  // was on, take the runs they kept then instead of switching colours at each; and while the edges are
  // sorted, a starting edge looks for its place from the nearest of every 8th edge; and rows of pixel-aligned
  // vertical edges paint the runs of the row above them again; and the active edges are sorted only when one
  // has passed another. All only save time: off, every sub-scanline and row is scanned in full and the list
  // is sorted whenever an edge moved (for tests that compare the two).
  bool reuseSublines = true;

 private:
  friend class RRasterScan;
  void insertActive(RActiveEdge* e);
  void retire(RActiveEdge* e);
  void addStartingEdgesAt(int32_t bucketRow, int32_t crossing);
  // Fetches the bucket chains of the sub-scanlines below row ahead of the scan, one link per chain and
  // sub-scanline, so that a bucket's edges and their records are in the cache when the scan reaches them
  // (each link is read once the previous one has arrived). Only speed: nothing is changed.
  void readAheadBuckets(int32_t row);
  // addStartingEdges(row), unless the row's bucket is empty.
  void startEdges(int32_t row);
  // The first sub-scanline in [from, end) whose bucket holds edges, else end.
  int32_t nextBucketRow(int32_t from, int32_t end) const;
  void copyForBand(const RRaster& main);
  void resetPools();

  // Scan loop (raster_scan.cpp).
  void scanSubline();
  void applyCrossing(RActiveEdge* e);
  void removeActive(RColor* c, int32_t x);
  void addActive(RColor* c, int32_t x);
  void clearActiveColors();
  void paintRunTo(int32_t x);
  void recordRun(int32_t x0, int32_t x1);

  using RunStack = RRunStack;
  // The stack of the current active colours (kStack and kStackErase write theirs to stack).
  void classifyStack(RunStack& out, RColor** stack) const;
  // Records the run [x0, x1), clamped to the clip, with a classified stack.
  void putRun(const RunStack& st, RColor* const* stack, int32_t x0, int32_t x1);
  void recordTracedRun(int32_t x0, int32_t x1);
  // Returns the number of edges crossed. With kRepeats, runs that vertical edges end as on an earlier
  // sub-scanline of the row are recorded as repeats.
  template <bool kRepeats>
  uint32_t scanTracedSubline(size_t markRoom);
  // When e was last crossed from the ground point (record, state): the last edge that left a ground point
  // among e and the edges crossed one after the other after it then (and still in that order); else null.
  RActiveEdge* tracedSegment(RActiveEdge* e, const RColor* record, int8_t state) const;
  void advanceEdge(RActiveEdge* e, uint32_t index, size_t markRoom);
  // The one colour of a stack of solid records over an opaque solid bottom (RRowRecord::add), else 0.
  uint64_t solidColor(RColor* const* stack, int depth) const;
  // The same for a stack of one opaque solid record.
  uint64_t singleSolidColor(const RColor* c) const;
  void paintStack(int32_t x0, int32_t x1, RColor* const* stack, int depth);
  // A run between two crossings with its visible records, the highest first.
  void paintVisibleRun(int32_t x0, int32_t x1, RColor* const* stack, int depth);
  void beginRow(int32_t row);
  void scanAlignedRows(bool paint, int32_t yLimit);
  void emitRow();
  int collectVisible(RColor** out, int limit) const;

  RActiveEdgeAllocator ownActiveEdges_;
  // The runs a row of pixel-aligned vertical edges painted: the rows below it, while the active edge list is
  // unchanged (the same version), cross the same edges at the same places and paint these runs again
  // instead of switching colours edge by edge. At most 16 runs of at most 8 records are kept.
  struct AlignedRuns {
    static constexpr int kRuns = 16, kDepth = 8;
    struct Run {
      int32_t x0, x1;
      int depth;
      RColor* stack[kDepth];
    };
    // Adds a run while recording; past the limits recording stops and the row is not kept.
    void record(int32_t x0, int32_t x1, RColor* const* stack, int depth);
    Run runs[kRuns];
    int count = 0;
    bool recording = false;
    bool kept = false;  // runs[0, count) are every run of a row of edge list `version`
    uint32_t version = 0;
  };
  AlignedRuns alignedRuns_;
  // One bit per bucket, set while the bucket holds edges (as many bits as buckets has entries): a pass
  // clears and searches only the buckets that were used.
  std::vector<uint64_t> bucketBits_;
  RRowRecord row_;
  // What a solid record of this target's format paints whole pixels with.
  FillSolidFn solidFill_ = nullptr;
  RColor background_;
  REdge backgroundEdges_[2];
  RColor* eraseFill_ = nullptr;
  std::vector<REdge> eraseEdges_;
  std::vector<RColor*> bitmapRects_;
  std::vector<REdge> bitmapRectEdges_;
  static constexpr int kReadAhead = 16;
  // The next link of the chain of each of the kReadAhead buckets below aheadRow_ (slot row % kReadAhead).
  REdge* ahead_[kReadAhead] = {};
  int32_t aheadRow_ = INT32_MIN;
  int aheadLive_ = 0;  // the slots that hold a link
  // Where the previous insertion of this sub-scanline went; new edges of one bucket are often close.
  RActiveEdge* insertHint_ = nullptr;
  // Every 8th active edge in list order as the last full scan of a sub-scanline left them; valid until an
  // edge is retired or moved by the sort elsewhere.
  std::vector<RActiveEdge*> edgeMarks_;
  bool edgeMarksValid_ = false;
  // The serial number the next activated edge gets, and the id of the last traced sub-scanline.
  uint32_t edgeSerial_ = 0;
  uint32_t traceId_ = 0;
  // Counts the changes of the active edge list (insertions, retirements, moves by the sort). While it is
  // what it was when a sub-scanline was traced with every crossing kept (wholeTraced_), each edge holds
  // its crossing of the next sub-scanline as well.
  uint32_t edgeListVersion_ = 0;
  uint32_t wholeTraceVersion_ = 0;
  bool wholeTraced_ = false;
  // The active edges that are vertical lines, and whether the row above had only solid stacks.
  int32_t verticalEdges_ = 0;
  bool solidRowAbove_ = true;
  // The edge whose crossing is being switched in a traced sub-scanline, else null.
  RActiveEdge* tracing_ = nullptr;
};

}  // namespace coreplayer
