// What the node passes (render objects, the render walk, masks and clip brackets) need of the renderers:
// the software raster context a node draws into (`RasterContext`), the GPU renderer's clip stack
// (`NodeGpuRenderer`), and the node's render objects (`NodeRenderObjects`: the edges and colour records of
// its last build). The software renderer and the GPU renderer implement these faces; the node code decides
// what is built and in which order, the renderers how it is drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "player/movie/geom/srect.h"
#include "player/movie/node/node_neighbours.h"
#include "player/movie/node/render_state.h"
#include "player/movie/swf/shape_color.h"

namespace coreplayer {

class DeviceTextTarget;
struct CharacterDef;
struct NodeVideoPicture;

// The node's render objects: edges and colour records (newest first), plus the copies of clip edges that
// were added again after a flush. Released as one through NodeResource::release.
class NodeRenderObjects final : public NodeResource {
 public:
  static NodeRenderObjects* create() { return new NodeRenderObjects; }
  void release() override { delete this; }

  std::vector<NodeEdge> edges;
  ShapeColor* colors = nullptr;
  std::vector<NodeEdge> clipEdgeCopies;
  int32_t nextColorId = 0;
  bool nonZeroWinding = false;  // the shape fills by the non-zero rule
  // The state matrix of the build: the edges lie in the space it maps into (for a frame drawn on the
  // display, the canvas's raster units).
  MATRIX builtMatrix;
  bool builtUnder(const MATRIX& m) const {
    return builtMatrix.a == m.a && builtMatrix.b == m.b && builtMatrix.c == m.c && builtMatrix.d == m.d &&
           builtMatrix.tx == m.tx && builtMatrix.ty == m.ty && builtMatrix.isFloat() == m.isFloat();
  }
  // The video hole of a video node: its edges and its one hole colour, rebuilt each time it is drawn.
  NodeRenderObjects* outline = nullptr;

 private:
  NodeRenderObjects() = default;
  ~NodeRenderObjects() override {
    if (outline) outline->release();
    ShapeColor::destroyAll(&colors);
  }
};

// What a bitmap fill needs to know of its bitmap.
struct BitmapFillState {
  bool hasPixels = false;
  bool hasTexture = false;
  bool hasAlpha = false;
  bool external = false;  // drawn by the platform, never turned into a solid
};

class RasterContext {
 public:
  virtual ~RasterContext() = default;

  // Raster units per device pixel (1 without anti-aliasing).
  virtual int32_t rasterFactor() const { return 1; }
  // The software canvas is present (null canvas: nothing to draw into).
  virtual bool hasCanvas() const { return false; }
  // True when `r` is not empty and meets one of the update rectangles (false when there are none).
  virtual bool intersectsUpdateRegion(const SRECT& r) const { return false; }
  // Adds the objects' edges with their colours under `clip` (null: no outer clip); false when every colour
  // is empty. The current layer id goes into the blend stack's slot for its count.
  virtual bool addEdges(NodeRenderObjects* objects, ShapeColor* clip, BlendStack* blend) { return false; }
  // Adds a clip colour under `outer` (null: none).
  virtual void addClipColor(ShapeColor* clip, ShapeColor* outer) {}
  // Adds edges that only shape an existing clip (mask edges, copies after a flush).
  virtual void addClipEdges(const std::vector<NodeEdge>& edges) {}
  // Draws the pending edges into the canvas.
  virtual void flush() {}
  // Sets a node's device text aside (its colour transform with it) for the device-text pass that follows
  // the raster's flush, so that it lies above the edges drawn before it; false when there is no such pass.
  virtual bool deferDeviceText(SObject* node, const RenderState& state) { return false; }
  // Where static text in device fonts is drawn when the walk is given no target of its own: runs set aside
  // for the same pass after the raster's flush; null when there is no such pass.
  virtual DeviceTextTarget* deviceTextTarget() { return nullptr; }
  // Prepares a colour record for drawing (registers it with this context).
  virtual void buildColor(ShapeColor* color) { color->renderContext = this; }
  virtual BitmapFillState bitmapState(const CharacterDef* bitmap) const { return {}; }
  // The exact bounds of built edges through the renderer's own builders, making no edges: the strokes'
  // outlines, and the fills' curves when withFills. False when the renderer cannot tell.
  virtual bool edgeBounds(const std::vector<NodeEdge>& edges, int32_t version, bool withFills, SRECT* out) {
    return false;
  }
  virtual void prepareBitmap(const CharacterDef* bitmap) {}
  // The bitmap fast path of a placed bitmap (`character`, whose pixels are `bitmap`) that nothing clips,
  // blends or projects: its pixels are copied onto the canvas without rasterising when the placement under
  // `state` allows it (unscaled, whole pixels, no colour transform). True when nothing more is to be drawn
  // of it (copied, or outside the target); false leaves it to the rasteriser.
  virtual bool drawBitmapDirect(const PlacedBitmapInfo& bitmap, const CharacterDef* character,
                                const RenderState& state) {
    return false;
  }

  // Direct canvas fills (the solid-rectangle path). The clip rectangle of the pass in raster units.
  virtual SRECT clipRect() const { return {}; }
  // The size of the software canvas in pixels; false when the context cannot fill its canvas directly.
  virtual bool directCanvasSize(int32_t* width, int32_t* height) const { return false; }
  // Fills `pixels` of the canvas with the premultiplied colour 0xAARRGGBB over what is there; false (nothing
  // drawn) when the canvas cannot be filled so under `state`.
  virtual bool fillCanvasRectangle(const SRECT& pixels, uint32_t argb, const RenderState& state) {
    return false;
  }

  // The layer id of a new level: the counter's upper half goes into the stack's slot for its count, then
  // the counter grows by 0x10000. A context whose rasteriser numbers layers itself takes the id from it.
  virtual void allocLayerId(BlendStack* stack) {
    if (stack) stack->setLayerId(stack->count(), static_cast<int16_t>(layerCounter >> 16));
    layerCounter += 0x10000;
  }

  uint32_t layerCounter = 0;
  // The state of the layer being drawn, while a blend level is open.
  const RenderState* layerState = nullptr;
  // Set while a press or drag is in progress (edit-text pointer events).
  bool pointerPressed = false;
  // The node the current pass is for (a snapshot or a hit test), null when none.
  SObject* subjectNode = nullptr;
};

// The GPU renderer's clip stack as the walk uses it.
class NodeGpuRenderer {
 public:
  virtual ~NodeGpuRenderer() = default;
  virtual int clipDepth() const = 0;
  // Begins a clip mask bounded by `scissor` in pixels; the mask geometry follows, then endClipMask.
  virtual void beginClipMask(const SRECT& scissor) = 0;
  virtual void endClipMask() = 0;
  virtual void popClip() = 0;
  // Opens an off-screen layer for a blend group, bounded by `scissor` in pixels (null: unbounded): the
  // layer id the group's level takes (every level drawn inside it carries it), 0 when the group draws
  // without one (its level then shares the id below it).
  virtual int16_t beginBlendLayer(const SRECT* scissor) { return 0; }
  // Composites the layer opened last into what lies below it, in `mode` under `transform`.
  virtual void endBlendLayer(int32_t mode, const ColorTransform& transform) {}
  // Lets the platform's video output show through `pixels`; false when the renderer cannot.
  virtual bool addVideoHole(const SRECT& pixels) { return false; }
  // Draws `picture` scaled from its size onto `bounds`, through `matrix`.
  virtual void drawVideoPicture(const NodeVideoPicture& picture, const SRECT& bounds, const MATRIX& matrix,
                                bool smooth) {}
};

}  // namespace coreplayer
