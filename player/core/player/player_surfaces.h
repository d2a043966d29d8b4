// Cached surfaces of the player's display nodes, drawn by the renderer's surface passes. The node code (which
// never sees the renderer) holds a `CachedSurface`; the player makes it a `PlayerCachedSurface`, which owns
// the renderer's `SurfaceDisplayList`. The passes see the nodes through `NodeSurfaceAdapter`s, made for one
// pass by a `NodeSurfaceTree` over the display list. Each frame runs, in this order: the layout pass and
// the per-frame calculation (from the window's render calculation, `runSurfaceFrame`), then, as the render
// walk meets each node drawn through its surface, the update of the surface and its composite into the
// parent (`PlayerCachedSurface::drawThrough`).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "player/movie/node/node_neighbours.h"
#include "render/soft/render_3d.h"
#include "render/soft/surface_canvas.h"
#include "render/soft/surface_node.h"
#include "render/soft/window_nodes.h"

namespace coreplayer {

class DisplayContext;
class NodeSurfaceTree;
class PlayerDisplayList;
class SObject;
class SurfaceDrawPass;

// The movie side's cached-surface record with the renderer's list behind it.
class PlayerCachedSurface : public CachedSurface {
  // Made before list3D, which points at it.
  std::unique_ptr<SurfaceDisplayList> list_ = std::make_unique<SurfaceDisplayList>();

 public:
  explicit PlayerCachedSurface(PlayerDisplayList* display);

  // The player's record of a node, null when it has none (or another kind).
  static PlayerCachedSurface* of(const SObject* node);

  // Invalidations from the nodes drawn into the surface (device render units of the surface's target):
  // the surface redraws the area in its own space, and the target recomposites it.
  void invalidate(const SRECT& r, bool expand) override;
  RasterContext* rasterContext() override { return &contentBridge_; }
  bool drawThrough(SObject* node, RasterContext* raster, const RenderState& state, ShapeColor* clip) override;
  // The draw without a surface (draw_without_surface.cpp).
  bool beginDrawWithoutSurface(SObject* node, RasterContext* raster, RenderState& state,
                               ShapeColor** clip) override;
  void endDrawWithoutSurface() override;
  void reapplyScrollClip(RasterContext* raster) override;
  // The hit tests stay in the display's device space: the point is tested against the surface's layout and
  // scroll rectangle, and the content's matrix is carried back out of the surface to where it shows.
  bool mapHitPoint(SObject* node, SPOINT raw, MATRIX* matrix, SPOINT* point) override;
  void scrollWithoutSurface(MATRIX* m) const override;
  SRECT areaWithoutSurface() const override;
  SRECT shownArea() const override { return inUseAsCache ? list().visibleBounds : SRECT::empty(); }
  SRECT clipWithoutSurface(const MATRIX& m) const override;

  // Carries what scripts and placements asked for (the request bits and a changed filter list) into the
  // list's cache settings and filters.
  void applyRequests();
  // `filters` holds a FilterList of this surface's own.
  void copyFilterList(const void* list) override;
  void setOpaqueBackground(bool on, uint32_t rgb) override;
  // The opaque background a script asked for (0xRRGGBB); false without one.
  bool opaqueBackground(uint32_t* rgb) const;
  // The scroll rectangle in twips (x, y and non-negative width and height), asked for with its request
  // bit, and dropped; the surface is marked changed when what it shows may change.
  void setScrollRect(int32_t x, int32_t y, int32_t width, int32_t height);
  void clearScrollRect();
  // The scroll rectangle (x, y, width, height in twips); false without one.
  bool scrollRect(int32_t out[4]) const;
  // After the per-frame calculation: the node code's view of whether the surface is active and tracked.
  void noteFrameResult(bool active);
  // The surface the node itself is drawn into, which recomposites what the surface redraws (a counted
  // reference: nodes drawn into this surface may outlive its node).
  void setTarget(RenderSurface* target);
  // The node leaves the display list: the target repaints where the surface showed last (for a projected
  // node that is where its projection put it, away from its flat content).
  void invalidateShown();
  // The node leaves the display list: its filters let their GPU objects go (a return makes them again).
  void releaseFilterGpuObjects();
  // Draws the node's content (its subtree) into the surface's raster for the update pass; with `masked`
  // under the node's mask, built as a clip in the surface's space.
  void drawContent(SObject* node, RRaster& raster, const MATRIX& m, const ColorTransform& cx, RColor* clip,
                   bool masked = false);
  // After the per-frame calculation: a mask that moved, changed shape or had its own surface redrawn has
  // the surface redraw the union of where it lay and where it lies now (a mask that came or went, the
  // whole surface).
  void noteMaskChange(SObject* node, NodeSurfaceTree& tree);

  // The renderer's list the passes draw through: the stage's, or while a draw into a bitmap has the
  // surface (beginDraw), the draw's own.
  SurfaceDisplayList& list() { return *list_; }
  const SurfaceDisplayList& list() const { return *list_; }
  // A draw into a bitmap takes the surface over: a list of the draw's own (the settings and filters the
  // node asks for now, no canvas, the draw's factor) takes the stage's place, and every value the stage's
  // passes keep (the list itself, the node-side surface values, the render state, the target, the mask's
  // last state) waits aside until endDraw puts it back as it was.
  void beginDraw(SurfaceDrawPass* pass, int32_t factor);
  void endDraw();
  // The draw that has the surface, null on the stage.
  SurfaceDrawPass* drawPass() const { return drawPass_; }

  // The render state the per-frame calculation met the node with (its device matrix and colour transform
  // in its target list's space), and the matrix its content is drawn with after it (into the surface while
  // it tracks).
  SurfaceRenderState frameState;
  MATRIX contentMatrix;
  // The list as the node's 3D record sees it, when the node has a 3D transform.
  SurfaceList3D list3D{list_.get()};
  // The display list the surface belongs to; null once that one has gone.
  PlayerDisplayList* display = nullptr;

 protected:
  ~PlayerCachedSurface() override;

 private:
  // The surface's raster bridge: its dirty rectangles are the update region, so every node is drawn.
  class ContentBridge : public NodeRasterBridge {
   public:
    bool intersectsUpdateRegion(const SRECT& r) const override { return !r.isEmpty(); }
    // The surface's raster has no device-text pass of its own: static text in it is drawn from outlines.
    DeviceTextTarget* deviceTextTarget() override { return nullptr; }
  };
  RenderSurface* target_ = nullptr;
  ContentBridge contentBridge_;
  bool drawingContent_ = false;
  // While the node is drawn without its surface: the colour that stands for the list's scroll clip in the
  // clip chain of the walk, and the raster the clip was added to (null when none is in force).
  ShapeColor scrollClip_;
  RRaster* scrollClipRaster_ = nullptr;
  // On a GPU renderer: the renderer whose clip mask of the scroll rectangle is open meanwhile.
  NodeGpuRenderer* gpuScrollClip_ = nullptr;
  // The GPU renderer's form of the draw without the surface: the scroll clip as a clip mask, the opaque
  // background as a filled rectangle, the scroll matrix after the walk's.
  bool beginDrawWithoutSurfaceOnGpu(SObject* node, NodeGpuRenderer* gpu, RasterContext* raster,
                                    RenderState& state);
  // The node's mask as the last frame applied it: how, where it lay in the target's device space, and its
  // matrix there.
  SurfaceMaskMode maskMode_ = SurfaceMaskMode::kNone;
  SRECT maskArea_;
  MATRIX maskMatrix_;
  // A draw into a bitmap meets the node in its walk without having taken the surface over.
  bool walkedIntoBitmapAsPlain(const SObject* node, const RasterContext* raster) const;
  // While a draw has the surface: the draw, and what the stage keeps meanwhile.
  struct StageValues;
  SurfaceDrawPass* drawPass_ = nullptr;
  std::unique_ptr<StageValues> stage_;
};

// One pass's view of the display nodes as surface nodes.
class NodeSurfaceAdapter : public SurfaceNode {
 public:
  NodeSurfaceAdapter(NodeSurfaceTree* tree, SObject* node) : tree_(tree), node_(node) {}

  CachedNode* cacheParent() const override;
  SurfaceDisplayList* cachedList() const override;
  SurfaceNode* firstChild() const override;
  SurfaceNode* nextSibling() const override;
  MATRIX localMatrix() const override;
  int32_t characterKind() const override;
  SRECT contentBounds(const MATRIX& m) const override;
  bool isMaskNode() const override;
  bool visible() const override;
  uint32_t changeFlags() const override;
  bool boundsDirty() const override;
  bool hasMask() const override;
  RenderTarget* targetList() const override;
  void drawContent(RRaster& raster, const MATRIX& m, const ColorTransform& cx, RColor* clip) override;
  const MATRIX* cacheMatrix() const override;
  Renderer3D* renderer3D() const override;
  bool prepareProjection(Renderer3D& r, const MATRIX& parent) override;
  const void* telemetryNode() const override { return node_; }
  void setLayoutMatrix(const MATRIX& contentToNode) override;
  SurfaceNode* maskNode() const override;
  bool maskInsideNode() const override;
  bool maskRefused() const override;
  bool subtreeInPaint() const override;
  SurfaceRenderState frameState() const override;
  void drawMaskedContent(RRaster& raster, const MATRIX& m, const ColorTransform& cx, RColor* clip) override;
  // A point of the stage (twips) onto the plane of the node drawn through its projection: flat is the
  // matrix from the node's first flat ancestor to the stage, and local becomes where the point meets the
  // plane, in the node's twips. False when the point misses the plane (seen edge-on or behind the viewer)
  // or the node has no projection to be seen through.
  bool mapPointToPlane(SPOINT stagePoint, const MATRIX& flat, SPOINT* local);
  // The other way: a point of the node's twips on its plane (or z twips off it) to where it shows on the
  // stage (twips); false when the node has no projection to be seen through.
  bool mapPointFromPlane(SPOINT local, const MATRIX& flat, SPOINT* stagePoint, float z = 0.0f);
  // The same point projected into the render units the stage is drawn in, with the projection's scale
  // (render units per pixel).
  bool projectFromPlane(SPOINT local, const MATRIX& flat, float z, SPOINT* device, float* scale);

  SObject* node() const { return node_; }

 private:
  // The projection the node is seen through, brought up to date for the window's pixel scale and stage
  // matrix; null when there is none or it cannot be computed.
  PROJECTION3D* preparedProjection();
  // The node's 4x4 matrix to the device: its chain of 3D matrices onto flat (the first flat ancestor's
  // matrix to the device), then the eye at the projection's centre.
  MATRIX3D deviceMatrix3D(const MATRIX& flat, const PROJECTION3D& p) const;

  NodeSurfaceTree* tree_;
  SObject* node_;
};

class NodeSurfaceTree {
 public:
  // draw: the draw into a bitmap the pass belongs to (null for the stage's). A draw's tree ends at the
  // drawn node, its window has the draw's factor, and only the surfaces the draw has taken over are
  // cached lists in it.
  explicit NodeSurfaceTree(PlayerDisplayList* display, SurfaceDrawPass* draw = nullptr);

  // The adapter of a node, made on first use; null for null.
  NodeSurfaceAdapter* of(SObject* node);
  PlayerDisplayList* display() const { return display_; }
  SurfaceDrawPass* draw() const { return draw_; }
  // The clip chain of the render walk where the pass began (null: none, or not drawn from the walk).
  ShapeColor* walkClip = nullptr;
  const SurfaceWindow& window() const { return window_; }
  void setHas3DContent(bool on) { window_.has3DContent = on; }

 private:
  // On the GPU path surfaces are canvases of the view's display context, which the GPU renderer draws into.
  class DisplayContextCanvases final : public CanvasFactory {
   public:
    std::unique_ptr<Canvas> createCanvas(int32_t width, int32_t height, uint32_t format,
                                         int32_t flags) override;
    DisplayContext* context = nullptr;
  };
  PlayerDisplayList* display_;
  SurfaceDrawPass* draw_;
  DisplayContextCanvases gpuCanvases_;
  SurfaceWindow window_;
  std::unordered_map<SObject*, std::unique_ptr<NodeSurfaceAdapter>> adapters_;
};

// A draw of a display object's subtree into a bitmap, as far as its cached surfaces go. While it lasts,
// every cached node of the subtree outside 3D content draws through a list of its own for the draw: laid
// out under the draw's matrix at the draw's factor, with the filters, scroll rectangle and opaque
// background the node asks for, and composited into the draw's raster. What the stage keeps of those
// surfaces waits aside and comes back unchanged when the pass ends, so the stage's next frame is drawn as
// though no draw had been. Nodes with a 3D transform, and what lies below them, keep their stage
// surfaces. The pass ends (is destroyed) only after the draw's raster has painted.
class SurfaceDrawPass {
 public:
  // factor: of the draw's raster; pixelFormat: of the bitmap it draws into.
  SurfaceDrawPass(SObject* root, int32_t factor, uint32_t pixelFormat);
  ~SurfaceDrawPass();
  SurfaceDrawPass(const SurfaceDrawPass&) = delete;
  SurfaceDrawPass& operator=(const SurfaceDrawPass&) = delete;

  // The layout pass over the subtree under `stage` (the draw's matrix, render units of its raster), then
  // the per-frame calculation of each surface taken over; cx is the draw's colour transform.
  void runFrame(const MATRIX& stage, const ColorTransform& cx);

  SObject* root() const { return root_; }
  int32_t factor() const { return factor_; }
  // What the subtree's outermost surfaces are drawn into: the bitmap at the draw's factor. It keeps no
  // dirty region: the draw redraws its whole clip.
  RenderTarget& target() { return target_; }
  // The surface a surface of `node` is composited into during the draw: the nearest ancestor in the
  // subtree drawn through its surface, else one that takes invalidations nowhere.
  RenderSurface* compositeTarget(SObject* node);

 private:
  class Sink : public RenderSurface {
   protected:
    void releaseAtZero() override {}  // the pass's own
  };
  void takeOver(SObject* node, PlayerDisplayList** display);

  SObject* root_;
  int32_t factor_;
  RenderTarget target_;
  Sink sink_;
  PlayerDisplayList* display_ = nullptr;
  std::vector<PlayerCachedSurface*> taken_;
};

// The layout pass over the display list's root with the stage matrix, then the per-frame calculation of
// every node with an active cache.
void runSurfaceFrame(PlayerDisplayList* display, const MATRIX& stage);

// The node's matrix (its own included) to the device space of the list it is drawn into: the stage's, or
// that of the nearest ancestor drawing through its surface, as the last per-frame calculation placed it.
MATRIX deviceMatrixInTarget(const SObject* node, PlayerDisplayList* display);

// A point of the stage (twips) onto the plane of a node drawn through its projection, in the node's twips;
// false when it misses the plane, or the node has no projection or is not shown by a player's display list.
bool stagePointOnPlane(SObject* node, SPOINT stagePoint, SPOINT* local);
// A point of such a node's twips (z twips off its plane) to where the display list shows it on the stage
// (twips); false as above.
bool planePointOnStage(SObject* node, SPOINT local, SPOINT* stagePoint, float z = 0.0f);
// A point of such a node's twips on its plane to the whole stage pixel it shows at: the projected point
// times the inverse of the projection's scale, rounded; `toStage` takes that pixel back to stage twips
// (the inverse of the stage's matrix over the same scale). False as above.
bool planePointAtPixel(SObject* node, SPOINT local, SPOINT* pixel, MATRIX* toStage);

}  // namespace coreplayer
