// The stage host `Window`: one per stage the core player shows. It owns the main display list (canvas, dirty
// region, raster context), the stage transform, the background colour, the presented and content regions
// and the hit-test cache, and reaches the node tree and the player through the interfaces of window_node.h.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "player/movie/node/button_states.h"
#include "player/movie/node/node_neighbours.h"
#include "render/soft/content_scale.h"
#include "render/soft/dirty_region.h"
#include "render/soft/render_target.h"
#include "render/soft/text_focus_snapshot.h"
#include "render/soft/window_node.h"

namespace coreplayer {

class NodeTreeRoot;

// The window is also the display list its nodes see (NodeWindow); a NodeTreeRoot (window_nodes.h) joins
// it to a tree of display-list nodes.
class Window : public NodeWindow {
 public:
  explicit Window(WindowHost* host);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  WindowHost* host() const { return host_; }

  // The display list as its nodes see it.
  SObject* rootNode() const override;
  Window* timelineWindow() override { return this; }
  int32_t rasterFactor() const override { return pixelScale(); }
  // The stage matrix, and the same matrix divided by the pixel scale.
  bool stageMatrices(MATRIX* twips, MATRIX* toDevice) const override;
  RenderSurface* mainSurface() const override;
  RasterContext* mainRaster() const override;
  bool extractingGraphics() const override { return keepGeometry != 0; }
  void setGraphicsReadBack(bool ownNode, bool on) override {
    if (ownNode) {
      keepGeometry = keepStrokes = on ? 1 : 0;
    } else {
      keepGeometryNoWindow = on ? 1 : 0;
    }
  }
  // The tree of display-list nodes shown (null: none); it becomes the window's root node.
  void setNodeTree(NodeTreeRoot* tree);
  RenderTarget& mainList() { return *mainList_; }
  WindowNode* root() const { return root_; }
  void setRoot(WindowNode* root) { root_ = root; }
  int32_t pixelScale() const { return raster_->antialias; }
  RRaster* rasterContext() const { return raster_; }
  // Tells the main list's raster context the core player whose content it draws (its version picks the
  // edge arithmetic and the stack depth).
  void bindPlayer(RasterPlayer* player) { raster_->setPlayer(player); }

  // Null when the player renders in software only, else the display context's GPU renderer (may be null).
  WindowGpuRenderer* gpuRenderer() const;
  // The stage matrix divided by the pixel scale: device pixels per twip.
  MATRIX deviceMatrix() const;
  // Installs another raster context (drawing into a bitmap) and returns the one it replaces.
  RRaster* swapRasterContext(RRaster* raster);

  // The node under a device point for a hit kind, preferring a small object near the point over a much
  // larger one that contains it; cached until the next render calculation.
  WindowNode* hitTest(SPOINT devicePoint, int32_t kind);
  // The node hit at a device point, without cache or tolerance.
  WindowNode* hitTestPoint(SPOINT devicePoint);
  void clearHitCache();
  void freeRenderCaches();

  // Render calculation and the render pass.
  // A node changed: the next render calculation must run, and a cached hit describes the old tree.
  void requestRenderCalc() {
    renderCalcNeeded_ = true;
    hitCacheValid_ = false;
  }
  bool renderCalcNeeded() const { return renderCalcNeeded_; }
  void renderCalc();
  void render();
  void invalidateWholeStage() { mainList_->invalidateWholeStage(); }
  void invalidateRect(const SRECT& rect) { mainList_->invalidateRect(rect, true); }
  // Priority 1 for the movie's tag (only the first of a window applies), -1 for script (always applies).
  void setBackgroundColor(uint32_t argb, int32_t priority);
  uint32_t backgroundColor() const { return backgroundColor_; }
  void stageChanged();

  // The update pass: paints device rectangles of the main display list (the GPU renderer's when there is
  // one, else the rasteriser), then the focus rectangle and the redraw-region outline.
  void updateRects(const SRECT* rects, int count);
  // The GPU half of the update pass, inside the GPU renderer's pass over the stage surface (the host's
  // renderWithGpu calls it): the render walk over the device rectangles, then the focus rectangle and the
  // redraw-region outline as GPU strokes.
  void drawForGpu(const SRECT* rects, int count);

  // The device rectangles to put on screen since the view last cleared them; out holds at least 4.
  int takePresentedRects(SRECT* out);
  void clearPresentedRects() { presented_.count = 0; }
  void addPresentedRect(const SRECT& deviceRect);
  const DirtyRegion& presentedRegion() const { return presented_; }

  // Where display-list content lies (device pixels), for composition over Stage3D and stage video; empty
  // when it covers everything.
  const std::vector<SRECT>& contentRects() const { return contentRects_; }
  void collectContentRects();

  // The stage matrix (stage_matrix.cpp): the movie rectangle (twips) fitted into the view rectangle (device
  // pixels) by the scale mode and alignment flags, at the pixel scale 1 << shift. Also sets the raster
  // context's pixel scale and bitmap quality and the GPU view fit; repaints everything when any changed.
  static constexpr int32_t kScaleShowAll = 0;
  static constexpr int32_t kScaleNoBorder = 1;
  static constexpr int32_t kScaleExactFit = 2;
  static constexpr int32_t kScaleNoScale = 3;
  static constexpr int32_t kScaleModeMask = 0xF;
  static constexpr int32_t kAlignLeft = 0x10;
  static constexpr int32_t kAlignRight = 0x20;
  static constexpr int32_t kAlignTop = 0x40;
  static constexpr int32_t kAlignBottom = 0x80;
  static constexpr int32_t kOriginMode = 0x100;  // no alignment: the movie's origin at the view's
  void computeStageMatrix(const SRECT& movie, const SRECT& view, int32_t shift, int32_t flags);
  // The window's scale mode and alignment flags (the core player passes them, or 0x103 for full screen).
  int32_t scaleModeFlags = 0;
  // The window's two content scale records; the first one's product scales "noScale" content.
  ContentScale contentScale[2];
  float noScaleFactor = 1.0f;
  // The fit of the stage into the view's GPU surface: scale and offset in device pixels.
  float viewScale = 1.0f;
  int32_t viewOffsetX = 0;
  int32_t viewOffsetY = 0;
  // Quality bytes set by the core player: bitmaps are never smoothed; minified bitmaps are area-averaged.
  uint8_t smoothingOff = 0;
  uint8_t areaAveraging = 0;

  // The buttons tracked for the pointers: the pointer dispatch reports the node under each pointer.
  bool trackButton(ButtonHost* buttons, SObject* target, uint32_t pressed, int32_t kind) {
    return buttonTracking.trackButton(buttons, target, pressed, kind);
  }
  ButtonTracker buttonTracking;
  // A node goes: no tracked button keeps it, and a cached hit is dropped (it may describe the node).
  using NodeWindow::forgetNode;
  void forgetNode(SObject* node) {
    buttonTracking.forgetNode(node);
    clearHitCache();
  }

  bool transparent = false;
  // The area of the view's Stage3D layer, drawn below the display list (device pixels; empty without a live
  // layer): the background leaves it as a hole, after the stage videos' holes.
  SRECT stage3DHole;
  // Set while script reads back a node's vector content: curves are kept as given (keepGeometry), strokes
  // as centre lines (keepStrokes); keepGeometryNoWindow serves nodes without a window, on the main window.
  uint8_t keepGeometry = 0;
  uint8_t keepStrokes = 0;
  uint8_t keepGeometryNoWindow = 0;
  // The focused text field while a timeline seeks (text_focus_snapshot.cpp): saveTextFocus takes the host's
  // focused text node into the snapshot (empty without one, or when its field has no variable name);
  // clearTextFocus empties it.
  TextFocusSnapshot textFocus;
  void saveTextFocus(TextFocusSnapshot* snapshot);
  static void clearTextFocus(TextFocusSnapshot* snapshot);
  MATRIX stageMatrix;
  ColorTransform stageColorTransform;
  bool gpuVectorRefresh = false;
  // The focus rectangle (render units) of focusNode, drawn as a yellow frame 3 device pixels wide.
  SRECT focusRect;
  bool focusRectShown = true;
  WindowNode* focusNode = nullptr;
  uint32_t redrawRegionColor = 0xFFFF0000;
  // The rectangle (render units) clipping the nodes being calculated, or null; set by the nodes' render
  // calculation around scroll-rectangle subtrees.
  const SRECT* renderCalcClip = nullptr;

 private:
  WindowNode* selectHit(const HitTestRecord& record);
  // The content scale "noScale" uses: the record's product, or 1 for a Stage3D viewport on a GPU output.
  float contentScaleForStage() const;
  // Adds a frame of bars of the given thickness inside rect (sub-pixel units) in one solid colour.
  void addFrame(const SRECT& rect, int32_t thickness, uint32_t argb);

  WindowHost* host_;
  std::unique_ptr<RenderTarget> mainList_;
  RRaster* raster_;
  WindowNode* root_ = nullptr;
  NodeTreeRoot* nodeTree_ = nullptr;
  uint32_t backgroundColor_ = 0xFFFFFFFF;
  int32_t backgroundPriority_ = 0;
  uint32_t backgroundColorCopy_ = 0xFFFFFFFF;
  DirtyRegion presented_;
  std::vector<SRECT> contentRects_;
  bool renderCalcNeeded_ = false;
  bool rendering_ = false;
  bool hitCacheValid_ = false;
  int32_t hitCacheKind_ = 0;
  WindowNode* hitCacheResult_ = nullptr;
  SPOINT hitCachePoint_;
  // Colour records and edges of the overlays, kept until their pass has painted them.
  std::vector<std::unique_ptr<RColor>> overlayFills_;
  std::vector<std::unique_ptr<REdge[]>> overlayEdges_;
};

// Whether a is drawn below b: earlier in the child order where their ancestor chains meet. A node is not
// below its own ancestor or descendant.
bool drawnBelow(const WindowNode* a, const WindowNode* b);

}  // namespace coreplayer
