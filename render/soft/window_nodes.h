// Joins the window to the display-list nodes. `NodeRasterBridge` is the raster context the node passes draw
// into, over the window's rasteriser: it turns the nodes' movie-side records (ShapeColor, NodeEdge) into
// colour records (kept with the ShapeColors) and edges of its own for one pass (shape_edges.h).
// `NodeTreeRoot` is the window's root node for a tree of SObjects: the render calculation runs the nodes'
// invalidation pass, drawing runs their render walk. `WindowSurface` is the window's main render surface,
// whose invalidations reach the main display list.
#pragma once

#include <vector>

#include "player/movie/node/render_context.h"
#include "player/movie/node/sobject.h"
#include "player/movie/text/device_text.h"
#include "render/soft/blend.h"
#include "render/soft/shape_edges.h"
#include "render/soft/window.h"
#include "render/soft/window_node.h"

namespace coreplayer {

class NodeRasterBridge : public RasterContext {
 public:
  // Where bitmap fills find their pixels: the bitmap of a definition, or of a placed bitmap's pixel source
  // when `source` is given; null when it has none (the fill then shows as the shape reader's solid).
  using BitmapLookup = FillBitmapLookup;
  void setBitmapLookup(BitmapLookup lookup) { bitmaps_ = std::move(lookup); }

  // Starts a pass over `raster` for `window` (its pixel scale shapes strokes): the edges of the last pass,
  // and its references to colour records, are let go.
  void begin(RRaster* raster, int32_t version, Window* window = nullptr);

  int32_t rasterFactor() const override;
  bool hasCanvas() const override;
  bool intersectsUpdateRegion(const SRECT& r) const override;
  // Under open blend levels the records join the levels' groups: the rasteriser's path is made from the
  // stack, and the id the shape's layer got becomes its level's id for the nodes below.
  bool addEdges(NodeRenderObjects* objects, ShapeColor* clip, BlendStack* blend) override;
  // From the rasteriser's layer counter, so that a group's id and the ids its shapes take never meet.
  void allocLayerId(BlendStack* stack) override;
  // The blend groups of the walk's open levels as the rasteriser's path: per level its layer id, its mode
  // (normal for 0), its deferred colour transform and the shader of a shader level.
  static RLayerPath layerPathOf(const BlendStack& blend);
  void addClipEdges(const std::vector<NodeEdge>& edges) override;
  // A mask's clip colour, whose edges came through addClipEdges, joins the pass under `outer`.
  void addClipColor(ShapeColor* clip, ShapeColor* outer) override;
  void flush() override;
  // Kept until the device-text pass of the same draw (drawDeferredDeviceText), or the next begin.
  bool deferDeviceText(SObject* node, const RenderState& state) override;
  // Device text set aside from now on is drawn through the walk's matrix (a draw into a bitmap) rather
  // than through its node's chain to the window.
  void placeDeviceTextByWalk() { textByWalk_ = true; }
  // The static text drawn through the platform's fonts in this pass, set aside for drawDeferredDeviceText;
  // none without a canvas.
  DeviceTextTarget* deviceTextTarget() override;
  // Each node set aside, in the order met, then the static text's runs, drawn onto `canvas` within `area`;
  // the lists are emptied.
  void drawDeferredDeviceText(Canvas* canvas, const SRECT& area);
  // Sets the colour record up for drawing at once when a pass is open (else at its first use).
  void buildColor(ShapeColor* color) override;
  BitmapFillState bitmapState(const CharacterDef* bitmap) const override;
  // The copy of render/soft's bitmap display path (drawBitmapPixels), outside 3D and linear-light passes and
  // blend levels.
  bool drawBitmapDirect(const PlacedBitmapInfo& bitmap, const CharacterDef* character,
                        const RenderState& state) override;
  // Through a builder of its own in bounds mode, so the pass's edges stay as they are.
  bool edgeBounds(const std::vector<NodeEdge>& edges, int32_t version, bool withFills, SRECT* out) override;
  SRECT clipRect() const override;
  // A 32-bit canvas of the pass, outside 3D and linear-light passes.
  bool directCanvasSize(int32_t* width, int32_t* height) const override;
  // Opaque colours are stored, others blended over the canvas; refused under blend levels.
  bool fillCanvasRectangle(const SRECT& pixels, uint32_t argb, const RenderState& state) override;
  // The rasteriser of the pass (null before the first).
  RRaster* target() const { return raster_; }
  // The pass's colour record of a movie-side one (null for null).
  RColor* recordOf(ShapeColor* color) { return shapes_.colorFor(color); }
  // For the rest of the pass `standIn` stands for a record the renderer keeps itself (a cached surface's
  // scroll clip), so that the nodes can draw under it as under any clip colour.
  void bindRecord(ShapeColor* standIn, RColor* record) { shapes_.bindRecord(standIn, record); }

 private:
  struct DeferredText {
    SObject* node;
    ColorTransform colorTransform;
    bool byWalk;
    MATRIX matrix;  // byWalk: twips to pixels
  };
  bool textByWalk_ = false;
  RRaster* raster_ = nullptr;
  std::vector<DeferredText> deferredText_;
  DeviceTextTarget deviceText_;
  BitmapLookup bitmaps_;
  ShapeEdgeBuilder shapes_;
};

class WindowSurface : public RenderSurface {
 public:
  explicit WindowSurface(Window* window) : RenderSurface(window), window_(window) {}
  void invalidate(const SRECT& r, bool expand) override;
  RasterContext* rasterContext() override { return raster; }
  RasterContext* raster = nullptr;

 protected:
  void releaseAtZero() override {}  // owned by the node tree root

 private:
  Window* window_;
};

class NodeTreeRoot : public WindowNode {
 public:
  // Shows `root` (may be set later) in `window`: the window's root node, its main surface and raster
  // context.
  explicit NodeTreeRoot(Window* window, SObject* root = nullptr);
  ~NodeTreeRoot() override;

  WindowNode* parent() const override { return nullptr; }
  WindowNode* firstChild() const override { return nullptr; }
  WindowNode* nextSibling() const override { return nullptr; }
  bool isVisible() const override { return root_ && (root_->flags & SObject::kVisible); }
  SRECT globalBounds() const override { return root_ ? root_->devBounds : SRECT{}; }
  SRECT deviceBounds() const override { return root_ ? root_->devBounds : SRECT{}; }
  void calcRender(const MATRIX& stage) override;
  void draw(RRaster* raster, const MATRIX& matrix, const ColorTransform& colorTransform) override;
  void drawDeviceText(Canvas* canvas, const SRECT& area) override;

  SObject* node() const { return root_; }
  void setNode(SObject* root) { root_ = root; }
  WindowSurface* surface() { return &surface_; }
  NodeRasterBridge* raster() { return &bridge_; }

 private:
  Window* window_;
  SObject* root_;
  WindowSurface surface_;
  NodeRasterBridge bridge_;
};

}  // namespace coreplayer
