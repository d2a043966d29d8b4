// The display list of a node that draws through an off-screen surface of its own (cacheAsBitmap,
// opaqueBackground, scrollRect, filters or 3D): the cache settings scripts ask for, the filter list, and the
// rules that decide when the surface and the filter surface are created, grown, shrunk or dropped, with the
// cache items through which the player's bitmap cache may purge them. The per-frame layout, the redraw of
// dirty areas and the composite into the parent are other files' work; they read and write the fields here.
#pragma once

#include <cstdint>
#include <memory>

#include "media/codecs/bitmap_cache.h"
#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "render/soft/filter_core.h"
#include "render/soft/render_target.h"
#include "render/soft/surface_canvas.h"

namespace coreplayer {

class FillBitmap;
class Projected3DDraw;
class RColor;
class RRaster;
class SurfaceDisplayList;
struct REdge;

// The cache kinds a node asks for, with the scroll rectangle (twips) and the opaque background colour.
struct CacheSettings {
  enum : uint32_t {
    kCacheAsBitmap = 0x2,
    kOpaqueBackground = 0x4,
    kScrollRect = 0x8,
    kFilters = 0x10,
    k3D = 0x20,
    kAnyKind = 0x3E,
  };
  uint32_t kinds = 0;
  int32_t scrollX = 0, scrollY = 0, scrollWidth = 0, scrollHeight = 0;
  uint8_t background[4] = {0xFF, 0xFF, 0xFF, 0xFF};  // blue, green, red, one more byte

  void init() { *this = CacheSettings{}; }
};

// The bitmap-cache item of one cached canvas or filter canvas of a display object: it accounts the canvas in
// the player's BitmapCache, which may purge it while the object is idle. It is the canvas's attachment:
// created right after the canvas, deleted with it (leaving the cache), whether the renderer drops the
// canvas or the cache purges it. A purged canvas is not rebuilt by the cache: the next render pass sees it
// missing and draws the object again.
class CanvasCacheItem final : public BitmapCacheItem, public CanvasAttachment {
 public:
  static constexpr uint32_t kCachedCanvas = 12;  // ".mem.bitmap.cache"
  static constexpr uint32_t kFilterCanvas = 5;   // ".mem.bitmap.filter"

  // Enters `cache` (null: none) at once.
  CanvasCacheItem(BitmapCache* cache, uint32_t category, SurfaceDisplayList* record, Canvas* canvas,
                  int32_t characterType);

  // The canvas's byte size, or the size recorded at creation when the canvas answers 0.
  uint32_t size() const override;
  // Not while the record renders, not for text, not while the canvas is locked for compositing or drawn
  // into a projected parent.
  bool canPurge() override;
  // Drops the canvas from its record. This destroys the canvas and with it this item: nothing may touch the
  // item afterwards.
  void purge() override;
  void rebuild() override {}

  SurfaceDisplayList* record() const { return record_; }
  Canvas* canvas() const { return canvas_; }
  int32_t characterType() const { return characterType_; }

 private:
  SurfaceDisplayList* record_;
  Canvas* canvas_;
  int32_t characterType_;
  uint32_t storedSize_;
};

// A canvas in use moves to the front of the cache (no-op for canvases without an item).
void touchCanvasItem(Canvas* canvas);

// What the surface code needs of the node that owns a cached list.
class CachedNode {
 public:
  virtual ~CachedNode() = default;
  virtual CachedNode* cacheParent() const = 0;
  virtual SurfaceDisplayList* cachedList() const = 0;
  virtual int32_t cacheSuppression() const { return 0; }
  virtual bool hasRenderer3D() const { return false; }
};

class SurfaceDisplayList : public RenderTarget {
 public:
  enum : uint32_t {
    kForceAlpha = 0x1,  // the player's render mode is 2: always 32 bits with alpha
    kCreateFailed = 0x2,
    kWantedTracking = 0x4,
    kRefilter = 0x8,  // the filter chain must run again over the whole filter surface
    kHadFilters = 0x10,
    kRedrawAll = 0x20,
    kSizeWarned = 0x40,
    kSurfaceLocked = 0x80,  // locked for compositing
    kFilterLocked = 0x100,
    kProjectedParent = 0x200,
  };

  // renderMode 2 forces the 32-bit-with-alpha format; pixelScale is the one of the window's raster context.
  SurfaceDisplayList(const CacheSettings* initial = nullptr, int32_t renderMode = 0, int32_t pixelScale = 1);
  ~SurfaceDisplayList() override;

  // Whether the surface must be (re)created for this frame's size (a needed area under three quarters of the
  // surface also shrinks it: the allocation is forgotten so the next one is exact).
  bool needsSurface(const RenderTarget& target, bool rotated, bool exactSize);
  bool needsFilterSurface(bool exactSize);
  // Creates what the two decisions ask for through `view` (null: no window, false). gpuPath sizes surfaces
  // exactly; the software path only grows them until a shrink decision. False when a creation failed or
  // the new canvas has no storage.
  bool allocateSurfaces(const RenderTarget& target, CanvasFactory* view, bool gpuPath, int32_t characterKind,
                        bool rotated, bool wantSurface, bool wantFilterSurface, uint32_t surfaceCreateFlags,
                        uint32_t filterCreateFlags);
  // Destroys the canvases the decisions reject, without making new ones, and fixes the format of the next.
  bool releaseOutgrownSurfaces(const RenderTarget& target, bool rotated, bool gpuPath);
  // No canvas can serve: no caching kind that needs one, a failed creation, a refused size or an empty one.
  bool isSizeRefused(int32_t contentVersion) const;
  // The format a surface must have: 2 with filters, without an opaque background, rotated or forced;
  // otherwise 1 over a 32-bit target and 0 over a 16-bit one.
  uint32_t wantedFormat(const RenderTarget& target, bool rotated) const;
  // Whether the cached content can be visible: the outermost tracking ancestor's device bounds decide.
  // visible is the view's visible rectangle (null: no player, or the test is disabled).
  bool isOnScreen(const CachedNode& node, int32_t shift, const SRECT* visible) const;
  // Sends a node's colour transform where it belongs: an alpha-only transform of a node without opaque
  // background, 3D or a mask of a mask is applied at composite time, so that fading never redraws.
  void placeColorTransform(const ColorTransform& cx, bool has3D, bool maskWithOwnMask);

  Canvas* surface() const { return canvas; }
  Canvas* filterSurface() const { return filterCanvas.get(); }
  void destroySurface();
  void destroyFilterSurface();
  // Lets go of the composite's fill and source bitmap (they point into a canvas that goes).
  void releaseComposite();

  bool hasFilters() const { return filters.count > 0; }

  BitmapCache* memoryRecords = nullptr;  // the player's bitmap cache, when there is one
  bool* windowRedrawNeeded = nullptr;    // set when a purge drops the filter surface or surface

  int32_t surfaceWidth = -1, surfaceHeight = -1;
  int32_t allocatedWidth = -1, allocatedHeight = -1;
  int32_t scrollDx = 0, scrollDy = 0;
  SRECT layoutRect, surfaceBounds, lastSurfaceBounds;
  MATRIX surfaceMatrix, compositeMatrix, lastSurfaceMatrix, lastCompositeMatrix, nodeMatrix, scrollMatrix;
  ColorTransform surfaceColorTransform, compositeColorTransform;
  ColorTransform lastSurfaceColorTransform, lastCompositeColorTransform;
  int32_t surfaceOriginX = 0, surfaceOriginY = 0;
  CacheSettings appliedSettings;
  SRECT clipRect;
  uint32_t surfaceFlags = 0;
  CacheSettings settings;
  FilterList filters;
  SRECT filteredBounds;
  int32_t filterOriginX = 0, filterOriginY = 0;
  SRECT deviceBounds, visibleBounds;
  int32_t subpixelPhaseX = 0, subpixelPhaseY = 0;
  bool purged = false;
  std::unique_ptr<Canvas> filterCanvas;
  int32_t filterWidth = 0, filterHeight = 0;
  int32_t allocatedFilterWidth = -1, allocatedFilterHeight = -1;
  bool rendering = false;
  // The last layout was made on the GPU path: its 3D texture mapping is the GPU renderer's (fractions of the
  // surface) rather than the rasteriser's (texels).
  bool laidOutForGpu = false;
  bool gpuUpdateFailed = false;
  // The GPU update pass that refused the render (gpuUpdateFailed): a later pass tries again.
  uint32_t gpuFailedPass = 0;
  // The stage scale of the list's window, which the filters work at; hasWindow false: neither the list nor
  // the player has one.
  FilterScale stageScale;
  bool hasWindow = false;
  // The display list the node was drawn into last frame, and the node's device matrix then.
  RenderTarget* ownerList = nullptr;
  MATRIX lastRenderMatrix;
  // The bitmap-filled quad of the composite: its fill, the source bitmap over the surface's pixels and its
  // four edges, kept from frame to frame; they go with the canvas they show.
  std::unique_ptr<RColor> compositeFill;
  std::shared_ptr<FillBitmap> compositeBitmap;
  std::unique_ptr<REdge[]> compositeEdges;
  // The fill and outline edges through which a node with a 3D transform draws its surface in perspective.
  std::unique_ptr<Projected3DDraw> projectedDraw;
  // The raster the quad or the projected outline was last added to and its flush count then: while that
  // raster has not painted, the records are still in its buckets.
  const RRaster* compositeRaster = nullptr;
  int32_t compositeFlushCount = -1;
  // The opaque background's solid and quad, and the scroll rectangle's clip record and quad, of a node
  // drawn without a surface; made on first use.
  std::unique_ptr<RColor> backgroundFill, scrollClipFill;
  std::unique_ptr<REdge[]> backgroundEdges, scrollClipEdges;

 private:
  void attachCacheItem(Canvas* c, uint32_t category, int32_t characterType);
};

// A node renders through its cache: its cached list has a caching kind and nothing suppresses it.
bool hasActiveCache(const CachedNode& node);
// The same on the settings the geometry queries read (copied at every per-frame calculation).
bool hasActiveAppliedCache(const CachedNode& node);
bool hasCacheWithProjection(const CachedNode& node);

}  // namespace coreplayer
