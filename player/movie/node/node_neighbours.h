// What a display node holds of its neighbours, seen from the node: the counted render surface it draws into
// and the display list behind it, the cached surface of a node, the text field of an edit-text node, the
// drawing-command list, and the plain resources the renderers and media code hang on a node. The renderers,
// the text code and the media code derive their own objects from these; the node code only calls what is
// declared here. Every operation has a neutral default so that a neighbour overrides only what it has.
#pragma once

#include <cstdint>

#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "player/movie/geom3d/matrix3d.h"
#include "vm/gc/gc_object.h"

namespace QZgc {
class RCObject;
}

namespace coreplayer {

class SObject;
class GpuCompositing;  // the GPU compositing interface of a display list's canvas provider
class NodeGpuRenderer;
class BlendStack;
class Canvas;
class RasterContext;
struct RenderState;
class RenderSurface;
class Window;
struct ShapeColor;

// A plain (not collected) object that a node holds and lets go of through its own virtual release: video
// frames and sources, renderer cache records, perspective projections, blend shaders, attached streams, 3D
// records. Counted ones (video sources) also take references.
class NodeResource {
 public:
  virtual void retain() {}
  virtual void release() = 0;

 protected:
  virtual ~NodeResource() = default;
};

// A renderer's record of a node in the node's render-node list (newest first): kind 3, or kind 4 for the
// glyph records of advanced anti-aliased text. The list owns its records and releases them with the node's
// render objects.
class NodeRenderNode : public NodeResource {
 public:
  int32_t kind = 0;
  int32_t number = 0;
  NodeRenderNode* nextNode = nullptr;
};

// The 3D transform record of a node's cached surface: the node's own 3D matrix, the rectangle its projection
// covers, the surface's scale and its 3D layout matrix. The 3D code derives its record from it and answers
// the projections that need the node's ancestors and perspective.
class Node3DRecord : public NodeResource {
 public:
  // The node's full 3D matrix with its ancestors'.
  virtual MATRIX3D fullMatrix() const { return matrix; }
  // `local` through the full matrix and the node's projection into `out`; false when the node has no
  // projection (the caller then transforms the corners itself).
  virtual bool projectWithAncestors(const SRECT& local, bool undoContentScale, SRECT* out) const {
    return false;
  }
  // Bounds measured in this 3D node's flat space, projected as the node is drawn.
  virtual SRECT projectFlat(const SRECT& r) const { return r; }

  MATRIX3D matrix;
  int32_t mode = 0;       // 1: drawn through the flat path
  bool drawAs3D = false;  // the walk draws the node itself in its 3D pass
  SRECT projectionRect;
  float surfaceScale = 1;
  MATRIX layoutMatrix;
};

// The display list as its nodes see it (the stage host: root node, focus slots, cache-as-bitmap lists, stage
// matrix, raster context, canvas provider). Nodes reach it through their render surface; a display list that
// goes away before its nodes detaches its surfaces first (RenderSurface::setWindow(nullptr)).
class NodeWindow {
 public:
  virtual ~NodeWindow() = default;
  virtual SObject* rootNode() const { return nullptr; }
  virtual void setNeedsRender() {}
  // A node that refers to this display list is being destroyed: the display list clears its slots that name
  // the node (the focus-rectangle node only while `playerLive`: the player neither shuts down nor has a quit
  // request; the node whose focus rectangle is drawn has its area invalidated and the rectangle emptied).
  virtual void forgetNode(SObject* node, bool playerLive) {}
  // The two lists of cache-as-bitmap script objects.
  virtual void addCacheObject(int list, QZgc::RCObject* scriptObject) {}
  virtual void removeCacheObject(int list, QZgc::RCObject* scriptObject) {}
  // The last entry of a list, null when it is empty.
  virtual QZgc::RCObject* lastRegisteredCacheObject(int list) const { return nullptr; }
  // The matrix from the root node's space to the stage, and the view matrix (stage to view).
  virtual MATRIX baseMatrix() const { return MATRIX::identity(); }
  virtual MATRIX viewMatrix() const { return MATRIX::identity(); }
  // The stage's matrices, from the root node's space: `twips` to render units (device pixels times the raster
  // factor) and `toDevice` to device pixels. False when the display list has no stage to map through.
  virtual bool stageMatrices(MATRIX* twips, MATRIX* toDevice) const { return false; }
  // The stage's bounds in twips (the frame of the movie the display list shows); false without one.
  virtual bool stageBounds(SRECT* out) const { return false; }
  // The third value of the view scale record; 1 when the view is not scaled.
  virtual double contentScale() const { return 1; }
  // Raster units per device pixel of the main raster context.
  virtual int32_t rasterFactor() const { return 1; }
  virtual GpuCompositing* gpuContext() const { return nullptr; }

  // What the render passes read of the display list.
  // Drawn into a bitmap or read back as graphics data: no GPU, no glyph cache, selections not drawn.
  virtual bool softwareCapture() const { return false; }
  virtual bool limits16BitCoordinates() const { return false; }
  // Static text in device fonts may be drawn by the platform's text drawing.
  virtual bool drawsDeviceText() const { return false; }
  virtual bool extractingGraphics() const { return false; }
  // Raised and lowered around a graphics read-back: for a node drawn into this display list (`ownNode`) its
  // keep-geometry and keep-strokes marks, else, on the main display list, the mark for nodes without one.
  virtual void setGraphicsReadBack(bool ownNode, bool on) {}
  // While set, only this node and its subtree are drawn.
  virtual SObject* isolatedRoot() const { return nullptr; }
  virtual NodeGpuRenderer* nodeGpuRenderer() const { return nullptr; }
  virtual RenderSurface* mainSurface() const { return nullptr; }
  virtual RasterContext* mainRaster() const { return nullptr; }
  // The canvas provider's video plane for `node` shows its video (the node then draws nothing of it).
  virtual bool videoPlaneHandles(const SObject* node) const { return false; }

  // The window the timelines of this display list's nodes record as theirs (null when none).
  virtual Window* timelineWindow() { return nullptr; }

  // The clip rectangle in force while the invalidation pass visits a subtree (empty: none).
  SRECT currentClip;
};

// The counted surface a node draws into: the display list's main surface or the cached surface of an
// ancestor. Counted references only; the last release hands the surface to its owner's virtual release.
class RenderSurface {
 public:
  explicit RenderSurface(NodeWindow* window = nullptr) : window_(window) {}
  RenderSurface(const RenderSurface&) = delete;
  RenderSurface& operator=(const RenderSurface&) = delete;

  void retain() { ++refCount_; }
  void release() {
    if (--refCount_ == 0) releaseAtZero();
  }
  int32_t refCount() const { return refCount_; }
  NodeWindow* window() const { return window_; }
  void setWindow(NodeWindow* window) { window_ = window; }

  // Adds a device rectangle to the dirty region (grown by twice the raster factor when `expand`).
  virtual void invalidate(const SRECT& r, bool expand) {}
  // The raster context of nodes drawn into this surface (created on demand); null when there is none.
  virtual RasterContext* rasterContext() { return nullptr; }

  bool changed = false;

 protected:
  virtual ~RenderSurface() = default;
  virtual void releaseAtZero() { delete this; }

 private:
  int32_t refCount_ = 1;  // the creator's reference
  NodeWindow* window_;
};

// A node's own cached surface (cacheAsBitmap, filters, scroll rectangles, 3D), as far as the node code reads
// it. The renderer derives its surface record from it.
class CachedSurface : public RenderSurface {
 public:
  // activeBits: the surface kinds in use (bits 1 to 5; bit 1 cache-as-bitmap, bit 2 opaque background, bit 3
  // scroll-rectangle clip).
  static constexpr uint32_t kActiveMask = 0x3E;
  static constexpr uint32_t kActiveCache = 0x02;
  static constexpr uint32_t kActiveOpaqueBackground = 0x04;
  static constexpr uint32_t kActiveScrollClip = 0x08;
  // requestFlags: what scripts and placement asked for.
  static constexpr uint32_t kRequestCache = 0x02;
  static constexpr uint32_t kRequestBoundsKnown = 0x08;
  static constexpr uint32_t kRequestFilters = 0x10;
  static constexpr uint32_t kUpdateFilters = 0x08;

  using RenderSurface::RenderSurface;

  bool isActive() const { return activeBits & kActiveMask; }
  // The surface's 3D transform record (null when the node is flat) is released and cleared so that it is
  // rebuilt from a new matrix.
  void drop3DRecord() {
    if (record3D) record3D->release();
    record3D = nullptr;
  }
  bool is3D() const { return record3D && isActive(); }
  // The renderer's adjustment of a cached matrix (used when matrices to the root are taken from caches).
  virtual void adjustCachedMatrix(MATRIX* m) const {}
  // The render walk meets the node while the surface is active and in use: the renderer brings the surface
  // up to date and composites it into raster (state is the node's own render state) under clip (the clip
  // colour in force, null when none). True when the node has been drawn so, and neither it nor its children
  // are walked further.
  virtual bool drawThrough(SObject* node, RasterContext* raster, const RenderState& state, ShapeColor* clip) {
    return false;
  }
  // The render walk meets the node while the surface is active but the node is drawn without it this frame
  // (a scroll rectangle or an opaque background alone asks for none, or no surface could be made): the
  // renderer encloses what the node and its children draw next in the scroll rectangle (*clip becomes the
  // colour that stands for that clip), fills the opaque background beneath, and moves state's matrix to the
  // scroll position. True when it did; endDrawWithoutSurface then follows once the subtree is drawn.
  virtual bool beginDrawWithoutSurface(SObject* node, RasterContext* raster, RenderState& state,
                                       ShapeColor** clip) {
    return false;
  }
  virtual void endDrawWithoutSurface() {}
  // A flush inside the subtree of a node drawn without its surface emptied raster: the scroll clip in force
  // goes back in.
  virtual void reapplyScrollClip(RasterContext* raster) {}
  // A node drawn without its surface draws its content and children at the scroll position: `m` (the node's
  // device matrix) is moved there, so that their device bounds are measured where they are drawn.
  virtual void scrollWithoutSurface(MATRIX* m) const {}
  // The device rectangle such a node covers by its settings (its scroll rectangle, its opaque background),
  // whatever its content; empty when none.
  virtual SRECT areaWithoutSurface() const { return SRECT::empty(); }
  // Where the surface showed when it was last composited into what it is drawn into (device units); empty
  // while the node is drawn without it.
  virtual SRECT shownArea() const { return SRECT::empty(); }
  // The device rectangle that clips such a node and its subtree (its scroll rectangle under `m`, the node's
  // device matrix before the scroll); empty when nothing clips it.
  virtual SRECT clipWithoutSurface(const MATRIX& m) const { return SRECT::empty(); }
  // A placement's filter list (the renderer's, as the tag sink's codec read it; it stays the caller's)
  // becomes the surface's own copy in `filters`; null drops the surface's list.
  virtual void copyFilterList(const void* list) {}
  // An opaque background (colour 0xRRGGBB) is asked for, or no longer (its request flag is the caller's).
  virtual void setOpaqueBackground(bool on, uint32_t rgb) {}
  // A hit test maps its point (device units; `raw` as the pointer gave it) into the space of the surface's
  // content: a 3D node into its plane, a requested surface through its own mapping. `matrix` (the node's
  // state matrix) becomes the one the node's content is tested under, in the point's space. False when the
  // point does not map (the node is then not under it).
  virtual bool mapHitPoint(SObject* node, SPOINT raw, MATRIX* matrix, SPOINT* point) { return true; }

  uint32_t activeBits = 0;
  uint32_t requestFlags = 0;
  uint32_t updateFlags = 0;
  bool inUseAsCache = false;
  MATRIX surfaceMatrix;  // applied on the way to the stage while the surface is active
  // Of a requested surface, written by the layout pass: how the surface places the node's content in the
  // node's own space (twips), the scroll rectangle's scroll; the second one for the newer bounds rules.
  MATRIX layoutMatrix;
  MATRIX secondLayoutMatrix;
  SPOINT originOffset;               // render units: the surface's pixel (0, 0) in what it is drawn into
  SRECT bounds;                      // of a requested surface whose bounds are known
  SRECT rect;                        // the surface's rectangle
  Node3DRecord* record3D = nullptr;  // the node is 3D while the surface is active and has one
  void* filters = nullptr;           // the renderer's filter list

 protected:
  ~CachedSurface() override { drop3DRecord(); }
};

// The pixels behind a placed bitmap node (kind 12), as its build reads them.
struct PlacedBitmapInfo {
  const void* source = nullptr;  // the bitmap's pixel core, opaque here
  bool hasPixels = false;
  bool hasTexture = false;
  bool hasAlpha = false;
  bool smoothing = false;
  bool snapEdges = false;     // the bitmap asks for its rectangle edges to be snapped to device pixels
  uint8_t pixelSnapping = 2;  // 0 never, 1 always, 2 auto
  bool gpuBacked = false;
  int32_t width = 0;  // pixels
  int32_t height = 0;
  SRECT dirtyRect;  // pixels changed since the last pass (empty: none)
};

// The text field of an edit-text node, as the node sees it. The text field is a collected object that the
// node traces.
class NodeTextField : public QZgc::GCObject {
 public:
  // A change of the node (`changeKind`, the bits it was marked with) may have moved the field's scroll
  // position: the field tells its listeners when it did.
  virtual void dispatchScrollEventIfChanged(uint32_t changeKind) {}
  // The window's text focus came to the field (or left it).
  virtual void setFocus(bool gained) {}
  virtual void refreshLayoutDeferred() {}
  virtual void dropRenderState() {}
  virtual void updateNativeViewBounds() {}
  virtual void clearNodeLink() {}
  virtual bool hasVariableName() const { return false; }
  // What a window's text focus snapshot keeps of the field: its variable name (null when none), its two
  // selection positions, its scroll positions and its state byte.
  virtual const char* variableName() const { return nullptr; }
  virtual void selection(int64_t* start, int64_t* end) const { *start = *end = 0; }
  virtual int32_t horizontalScroll() const { return 0; }
  virtual int32_t verticalScroll() const { return 0; }
  virtual uint8_t stateByte() const { return 0; }
  // The field's bounds in its node's space.
  virtual SRECT bounds() const { return {}; }
  // The text object's flags word: kWasStatic, kNoSelect, ...
  static constexpr uint32_t kWasStatic = 0x400;
  static constexpr uint32_t kNoSelect = 0x1000;
  virtual uint32_t textFlags() const { return 0; }
  // The field's edit-text record made it read-only; the keys may change its text (an input field without a
  // style sheet); it is an input field, whose platform text input stays switched on while it has the focus.
  virtual bool isReadOnlyField() const { return false; }
  virtual bool isEditableField() const { return false; }
  virtual bool isInputField() const { return false; }
  // A character or a link lies under the point (pixels of the display).
  virtual bool hitTestText(SPOINT pixel) { return false; }
  virtual bool hasLinks() const { return false; }
  // A medium loaded for an inline image of the field arrived in `loaded` (a child of the field's node) with
  // its natural size in pixels.
  virtual void inlineImageLoaded(SObject* loaded, int32_t naturalWidth, int32_t naturalHeight) {}
  // Raised while a pointer test of the field's node searches the children above its links.
  virtual void setLinkHit(bool on) {}
  // Moves the right edge (horizontal) or bottom edge to the left or top edge plus `twips`; true when the
  // edge changed, in which case the field is also marked for relayout.
  virtual bool setExtent(bool horizontal, int32_t twips) { return false; }
  // The pointer on the field at a device point (the view's pixels): kind 0 press (with its click count), 1
  // a move with the button held, 2 release, 4 a move only recorded; true when the field used it.
  virtual bool trackPointer(SPOINT device, int32_t kind, int32_t clickCount) { return false; }
  // A link of the field's text lies under the device point.
  virtual bool linkUnder(SPOINT device) { return false; }
  // The pointer is over the field at a device point (null: it left the field), the button held or not: the
  // link under it takes its hover or active style, and a link it left its own style again.
  virtual void updateLinkHover(const SPOINT* device, bool buttonDown) {}
  // While the button is held after a press on the field: a drag selection outside the view scrolls one
  // step; true when it scrolled.
  virtual bool autoScrollWhileDragging() { return false; }
  // A key pressed while the field has the text focus: its character or special-key number, the special
  // flag and the modifier mask (control 1, option 2, shift 4, command 8). True when the field took it;
  // `changed` tells whether its text changed (a bound variable has the new text then).
  virtual bool pressKey(int32_t code, bool special, uint32_t modifiers, bool* changed) {
    *changed = false;
    return false;
  }
  // The soft keyboard the field asks the platform for (0 "default" ... 7 "decimalpad").
  virtual int32_t softKeyboardType() const { return 0; }
  virtual void setSoftKeyboardType(int32_t code) {}
  // The render walk's draw of an embedded-font field: its box and text edge lists, built under the walk's
  // matrix and colour transform (`state`), go to `raster` under `clip` (null: none) and the blend levels
  // (null: none). False when nothing was added.
  virtual bool drawOutlines(RasterContext* raster, const RenderState& state, ShapeColor* clip,
                            BlendStack* blend) {
    return false;
  }
  // The render walk's draw of a device-font field into the walk's target; false when it drew nothing.
  virtual bool drawDeviceText(void* target, const RenderState& state) { return false; }
  // The field's text is drawn in the device's fonts.
  virtual bool usesDeviceFonts() const { return false; }
  // The software walk's draw of a device-font field as a surface of its own: drawn into the field's cache
  // canvas, which goes to `raster` under `clip` and the blend levels (null: none) as a bitmap, in the walk's
  // order. Placed through the walk's matrix when `byWalk` (a draw into a bitmap), else through the node's
  // chain to the device. False when nothing was added.
  virtual bool drawToCache(RasterContext* raster, const RenderState& state, ShapeColor* clip,
                           BlendStack* blend, bool byWalk) {
    return false;
  }
  // The render walk's draw of a field on the GPU context `gpu`, whose clips `clips` opens (the walk's
  // raster only measures): an embedded-font field's box, glyph shapes and underlines go to the context in
  // the draw's order, its text under a clip mask of its view rectangle; a device-font field is drawn into
  // its cache canvas as in software (placed as `byWalk` says there), which the context shows. False when
  // nothing was drawn.
  virtual bool drawWithGpu(RasterContext* raster, const RenderState& state, GpuCompositing* gpu,
                           NodeGpuRenderer* clips, bool byWalk) {
    return false;
  }
};

// The drawing-command list of the vector drawing interface, as the node's bounds read it.
class NodeDrawing : public NodeResource {
 public:
  // The list's bounds with or without strokes, recomputed first when stale.
  virtual SRECT bounds(bool withStrokes) { return {}; }
  // Bit 0 scaling strokes, bit 1 non-scaling strokes.
  virtual int strokeBits() const { return 3; }
};

// The render cache record of a text-line node (kind 14): two fixed words, the node and its character id.
class TextLineRenderRecord final : public NodeResource {
 public:
  static TextLineRenderRecord* create(SObject* node, uint16_t characterId);
  void release() override;

  uint32_t words[2] = {3, 7};
  SObject* node = nullptr;
  uint16_t characterId = 0;

 private:
  TextLineRenderRecord() = default;
  ~TextLineRenderRecord() override = default;
};

// The per-glyph selection of a static-text node: a value of the caller's, the glyph count and a byte per
// glyph.
struct TextSelection {
  uint32_t value = 0;
  uint32_t count = 0;
  uint8_t* glyphs = nullptr;

  // Zeroed bytes for `count` glyphs; a count of 0xFFFFFFFF ends the process.
  void init(uint32_t value, uint32_t count);
  void release();
  bool anySelected() const;
};

}  // namespace coreplayer
