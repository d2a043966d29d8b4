// What the cached-surface passes (layout, per-frame calculation, update, composite) need of a display-list
// node and of its window, as two small interfaces, plus the render state a node draw passes down. The
// display-list node and the window implement them; the tests use small fakes.
#pragma once

#include <cstdint>
#include <functional>

#include "diag/telemetry.h"
#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "render/soft/blur.h"
#include "render/soft/surface_display_list.h"

namespace coreplayer {

class BlendStack;
class RRaster;
struct RLayerPath;
struct Renderer3D;
class WindowGpuRenderer;

// The node's matrix to device render units, its colour transform and the count of enclosing clip layers;
// the blend groups the surface is composited in (null: none), whose levels count among the clip layers.
struct SurfaceRenderState {
  MATRIX matrix;
  ColorTransform colorTransform;
  uint8_t clipLayers = 0;
  RLayerPath* layerPath = nullptr;
  // The walk's blend levels, which a surface composited on the GPU blends in (null: none).
  const BlendStack* blend = nullptr;
};

class SurfaceNode : public CachedNode {
 public:
  enum : int32_t { kShape = 0, kSprite = 6, kEditText = 9, kLoadedMovie = 97, kRootCharacter = 98 };
  enum : uint32_t { kChanged = 0x1, kChangedDeep = 0x8000000 };

  virtual SurfaceNode* firstChild() const = 0;
  virtual SurfaceNode* nextSibling() const = 0;
  // The node's matrix in its parent.
  virtual MATRIX localMatrix() const = 0;
  virtual int32_t characterKind() const = 0;
  // The device bounds (render units) of the node's own content, without its children, under m.
  virtual SRECT contentBounds(const MATRIX& m) const = 0;
  virtual bool isMaskNode() const { return false; }
  virtual bool visible() const { return true; }
  virtual uint32_t changeFlags() const { return 0; }
  // The node's content moved since the last frame (a display-list flag).
  virtual bool contentMoved() const { return false; }
  // Something below the node changed since the last frame (the bounds-dirty flag of its ancestors).
  virtual bool boundsDirty() const { return false; }
  // The node is masked, or serves as a mask.
  virtual bool hasMask() const { return false; }
  // The display list the node is drawn into (its target list); null when it has none.
  virtual RenderTarget* targetList() const = 0;
  // A scroll moved the surface's pixels by (dx, dy) render units: the children's render state follows.
  virtual void moveChildRenderState(int32_t dx, int32_t dy) {}
  // Adds the node's content (with its children) to raster under m and cx, and under the clip record `clip`
  // when there is one (the scroll clip of a surface drawn under a non-rectilinear matrix).
  virtual void drawContent(RRaster& raster, const MATRIX& m, const ColorTransform& cx, RColor* clip) {}
  // The node's cacheAsBitmapMatrix (local twips to the surface's twips), null when it has none.
  virtual const MATRIX* cacheMatrix() const { return nullptr; }
  // The record through which a node with a 3D transform is drawn, null for a flat node.
  virtual Renderer3D* renderer3D() const { return nullptr; }
  bool hasRenderer3D() const override { return renderer3D() != nullptr; }
  // Gives r its concatenated matrix (the node's local twips to the eye space of its projection, in device
  // render units) and the projection it is seen through. parent is the matrix to device render units of
  // the nearest ancestor without a 3D transform; the 3D matrices of the node and of the ancestors between
  // come before it. False when the node has no projection to be seen through.
  virtual bool prepareProjection(Renderer3D& r, const MATRIX& parent) { return false; }
  // The display node that telemetry names in the spans over this node's surface.
  virtual const void* telemetryNode() const { return this; }

  // The layout pass tells the node how its surface places its content in the node's own space (twips):
  // shifted by the scroll rectangle's scroll position, unmoved without one or without an active cache. The
  // node's bounds and global-to-local queries read it on the way between its content and its parent.
  virtual void setLayoutMatrix(const MATRIX& contentToNode) {}

  // Masks. The node's mask (null: none); whether it lies inside the node's subtree; whether the display
  // list refuses to draw it for this node (a mask drawn in 3D).
  virtual SurfaceNode* maskNode() const { return nullptr; }
  virtual bool maskInsideNode() const { return false; }
  virtual bool maskRefused() const { return false; }
  // Whether this node's subtree already takes part in the paint pass the node is drawn in (one of its clip
  // records is in the walk's clip chain): its records cannot be built again for another raster now.
  virtual bool subtreeInPaint() const { return false; }
  // The render state the per-frame calculation met the node with (its device matrix in its target list's
  // space), with which a mask drawn through its own surface is brought up to date.
  virtual SurfaceRenderState frameState() const { return {}; }
  // Adds the node's content to raster as drawContent does, under the node's mask pushed as a clip.
  virtual void drawMaskedContent(RRaster& raster, const MATRIX& m, const ColorTransform& cx, RColor* clip) {
    drawContent(raster, m, cx, clip);
  }
};

// How a node's mask applies to its surface: none (no mask, or one that cannot be used now), a clip of what
// the content draws, or the alpha of the mask's own surface multiplied into the node's.
enum class SurfaceMaskMode { kNone, kVector, kBitmap };
SurfaceMaskMode surfaceMaskMode(const SurfaceNode& node);

// The cacheAsBitmapMatrix that applies: only with the cacheAsBitmap kind, not for a mask node and not for
// a node with 3D.
inline const MATRIX* cacheMatrixInEffect(const SurfaceNode& node) {
  const SurfaceDisplayList* list = node.cachedList();
  if (!list || !(list->settings.kinds & CacheSettings::kCacheAsBitmap) || node.isMaskNode() ||
      node.hasRenderer3D())
    return nullptr;
  return node.cacheMatrix();
}

// What the passes use of the node's window and player.
struct SurfaceWindow {
  int32_t pixelScale = 1;  // of the window's raster context: 1, 2, 4, 8 or 16
  int32_t contentVersion = 10;
  // The view's visible rectangle in pixels; null when the on-screen test is off.
  const SRECT* visiblePixels = nullptr;
  // The window forbids surfaces this frame (vector content is being read back, or a borrowed target).
  bool surfacesForbidden = false;
  // The window shows 3D content this frame: no layout is taken over from the last frame.
  bool has3DContent = false;
  CanvasFactory* view = nullptr;
  // The window's GPU renderer while the stage is drawn on the GPU (the GPU path), else null.
  WindowGpuRenderer* gpu = nullptr;
  FilterScale stageScale;
  // The player's telemetry; null when it has none.
  ::Telemetry* telemetry = nullptr;
  // The debugger warning of a refused surface size (98) or filter size (99), with its two numbers.
  std::function<void(int32_t id, int32_t width, int32_t height)> warn;

  // log2 of the pixel scale: 4 for 16, 3 for 8, else scale >> 1.
  int32_t shift() const { return pixelScale == 16 ? 4 : pixelScale == 8 ? 3 : pixelScale >> 1; }
  // The telemetry while it records render spans over display nodes, else null.
  ::Telemetry* renderMetrics() const { return renderMetricsOf(telemetry); }
};

}  // namespace coreplayer
