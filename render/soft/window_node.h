// What the window needs of the display-list nodes and of the services around it (the core player, its view
// and display context, the GPU renderer). The node and the player implement these; the window's logic (dirty
// regions, the render pass, hit-test selection, the content walk) depends on nothing more.
#pragma once

#include <cstdint>

#include "player/movie/geom/color.h"
#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"

class Telemetry;

namespace coreplayer {

class BitmapFilterCore;
class BlendStack;
class Canvas;
struct FilterScale;
class RRaster;
class SObject;
class WindowNode;

// The tree hit test's record: the search box around the point, and what the test found.
struct HitTestRecord {
  SPOINT point;
  SRECT searchBox;
  int32_t kind = 0;
  WindowNode* hit = nullptr;
  WindowNode* candidate = nullptr;
  int32_t candidateDistance = 0;
};

class WindowNode {
 public:
  virtual ~WindowNode() = default;

  virtual WindowNode* parent() const = 0;
  virtual WindowNode* firstChild() const = 0;
  virtual WindowNode* nextSibling() const = 0;
  virtual bool isVisible() const = 0;
  // Bounds in render units through the stage transform.
  virtual SRECT globalBounds() const = 0;
  // The device bounds of the last render calculation (render units); excluded when its render record says
  // it draws nothing.
  virtual SRECT deviceBounds() const = 0;
  virtual bool excludedFromRender() const { return false; }
  // A node with a cached surface answers true with the surface's drawn rectangle (when it tracks
  // invalidations) or its filter rectangle (when filtered), else an empty one.
  virtual bool cachedSurfaceRect(SRECT* rect) const { return false; }
  virtual bool wantsLayoutNotification() const { return false; }
  virtual void notifyLayout() {}

  // Tree operations the window starts at its root.
  virtual void calcRender(const MATRIX& stage) {}
  virtual void hitTestTree(HitTestRecord* record, const MATRIX& stage) {}
  virtual WindowNode* hitTestAll(SPOINT point) { return nullptr; }
  virtual void setDirty(uint32_t changeBits) {}
  // Adds the subtree's edges and colour records to the raster context, through the render transform.
  virtual void draw(RRaster* raster, const MATRIX& matrix, const ColorTransform& colorTransform) {}
  // After the raster's flush: the device text the last draw set aside, in display order, onto the locked
  // canvas within `area` (pixels).
  virtual void drawDeviceText(Canvas* canvas, const SRECT& area) {}
  virtual void freeRenderCaches() {}
};

class WindowGpuRenderer {
 public:
  virtual ~WindowGpuRenderer() = default;
  virtual void activate() = 0;
  virtual void setPixelScale(int32_t scale) = 0;
  virtual bool hasRenderCache() const = 0;
  // Clears the cache's used-this-frame marks and reorganises its storage.
  virtual void endOfFrameHousekeeping() = 0;
  // Lets go of every cached GPU object (a memory purge): what is drawn again is rebuilt on demand.
  virtual void dropCaches() {}
  // A solid outline `thickness` wide inside `rect`, both in render units (device pixels times the pixel
  // scale): the focus rectangle and the redraw regions of a GPU update pass.
  virtual void strokeRect(const SRECT& rect, int32_t thickness, uint32_t argb) {}

  // Cached surfaces on the GPU path, inside the update pass. A render into `surface` (a canvas the window's
  // view made for this renderer) over `rect` (pixels of the surface), cleared first to `argb` (0:
  // transparent): what the nodes draw goes there until endSurfaceRender. False when the renderer refuses it
  // (no update pass, a canvas it cannot draw into); nothing is then begun.
  virtual bool beginSurfaceRender(Canvas* surface, const SRECT& rect, uint32_t argb) { return false; }
  virtual void endSurfaceRender() {}
  // Draws `surface` (its first width x height pixels) as the projected polygon of `count` points (3 to 16, x
  // and y in render units of the update pass's target, 16 bytes apart) through `projective`, a 4 x 4 matrix
  // (MATRIX3D's column order) from a point to (s w, t w, 0, w) with s and t fractions of the surface, t from
  // its bottom row, under the colour transform and the walk's blend levels. False as compositeSurface.
  virtual bool compositeProjected(Canvas* surface, int32_t width, int32_t height, int32_t count,
                                  const float* points, const float projective[16],
                                  const ColorTransform& colorTransform, const BlendStack* blend) {
    return false;
  }
  // Draws the first width x height pixels of `surface`, smoothed, through `surfaceToDevice` (render units of
  // the surface, `pixelScale` a pixel, to render units of the update pass's target) under the colour
  // transform and the walk's blend levels: a surface placed by its cache matrix. False as compositeSurface.
  virtual bool compositeSurfaceThrough(Canvas* surface, int32_t width, int32_t height,
                                       const MATRIX& surfaceToDevice, int32_t pixelScale,
                                       const ColorTransform& colorTransform, const BlendStack* blend) {
    return false;
  }
  // The filter chain from `first` over the `source` pixels of `surface`, drawn into `filtered` (cleared
  // whole first) with the source placed at `placed` (pixels of `filtered`) and each filter's reach around
  // it, at the filters' scale. False when a filter has no GPU form or `filtered` is no canvas the renderer
  // draws into: nothing was drawn, and the caller filters in software.
  virtual bool filterSurface(Canvas* surface, const SRECT& source, Canvas* filtered, const SRECT& placed,
                             BitmapFilterCore* first, const FilterScale& scale) {
    return false;
  }
  // The GPU's pixels of `surface` into the top left of `into` (a 32-bit canvas, top row first); false when
  // they cannot be read.
  virtual bool readSurface(Canvas* surface, Canvas* into) { return false; }
  // The premultiplied pixels of the 32-bit canvas `pixels` into the top left of `surface`, which is
  // cleared first; false when the renderer cannot draw them there.
  virtual bool uploadSurface(Canvas* pixels, Canvas* surface) { return false; }
  // Inside a render into a surface: multiplies the pixels of `area` (pixels of the surface) by the alpha of
  // the pixels of `mask` (a surface of this renderer), whose pixel (0, 0) lies at the corner of `placed`,
  // and clears the pixels of `area` outside `placed`; without a mask the whole area.
  virtual void multiplyByMaskAlpha(Canvas* mask, const SRECT& placed, const SRECT& area) {}
  // The serial number of the update pass being drawn (a refused render is tried again in a later one).
  virtual uint32_t updatePass() const { return 0; }
  // Draws the `source` pixels of `surface` onto `target` (pixels of what the update pass draws into, the
  // same size) under the colour transform and the walk's blend levels (null: none); a canvas in memory has
  // those pixels uploaded for the draw. False when the surface has neither a texture this renderer can draw
  // nor 32-bit pixels.
  virtual bool compositeSurface(Canvas* surface, const SRECT& source, const SRECT& target,
                                const ColorTransform& colorTransform, const BlendStack* blend) {
    return false;
  }
};

// What the view reports for the content walk.
struct WindowViewState {
  bool softwareComposited = false;  // the display context composites in software (kind 1)
  bool stage3dLayerActive = false;  // the first Stage3D layer exists and is active
  bool stage3dBelowList = false;    // ... and draws below the display list
  bool stageVideoPlane = false;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // Core player.
  virtual bool softwareOnly() const { return true; }
  virtual int32_t contentVersion() const = 0;
  virtual bool hasCachedSurfaces() const { return false; }
  virtual bool aborted() const { return false; }
  virtual Telemetry* telemetry() { return nullptr; }
  // Marks the start and end of a rendered frame for frame telemetry.
  virtual void markRenderedFrame(bool start) {}
  // The cached-surface layout pass over the tree.
  virtual void layoutPass(WindowNode* root, const MATRIX& stage) {}
  // The GPU vector pre-pass draw: raise the drawing nesting, bind the raster context to the locked canvas
  // rectangle, draw the tree in GPU vector mode, lower the nesting.
  virtual void drawGpuVectors(WindowNode* root, RRaster* raster, const SRECT& canvasRect) {}
  virtual void refreshFocusRect() {}
  // The node of the text field that has the keyboard focus, null when none.
  virtual SObject* focusedTextNode() const { return nullptr; }
  // The player's drawing nesting count, raised around every draw of the display list.
  virtual void adjustDrawingNesting(int delta) {}
  // The GPU path of the update pass: renders the display list for the device rectangles with the background
  // colour; false when it failed.
  virtual bool renderWithGpu(const SRECT* rects, int count, uint32_t background) { return false; }
  virtual bool showRedrawRegions() const { return false; }

  // View and display context.
  virtual bool hasView() const { return true; }
  virtual bool hitTestingOff() const { return false; }
  // The visible rectangle of the view in device pixels; empty when unknown.
  virtual SRECT visibleRect() const { return {}; }
  virtual bool beginFrame(int32_t pixelScale) { return true; }
  virtual void endFrame() {}
  virtual WindowGpuRenderer* gpuRenderer() { return nullptr; }
  // Marks the view changed and lets it refresh its Stage3D layers.
  virtual void viewChanged() {}
  virtual WindowViewState viewState() const { return {}; }
  // The device rectangles of the visible stage videos, which the background leaves as holes; returns how
  // many were written (at most max).
  virtual int stageVideoRects(SRECT* out, int max) const { return 0; }
  // Whether the display context wants the area cleared when there is no background colour.
  virtual bool clearRequested() const { return false; }

  // The stage matrix's inputs from the core player and its view.
  virtual bool usesFloatMatrices() const { return false; }
  virtual bool linearLight() const { return false; }
  // The core player behind the window (a window without one never repaints on a stage change).
  virtual bool hasCorePlayer() const { return true; }
  virtual bool hasStage3DViewport() const { return false; }
  virtual bool viewHasGpuOutput() const { return false; }
  // The size of the view's GPU surface in device pixels; false when unknown.
  virtual bool gpuSurfaceSize(int32_t* width, int32_t* height) const { return false; }
  // The pixel scale of the stage changed: the view rescales its input and its surfaces.
  virtual void pixelScaleChanged(int32_t pixelScale) {}
};

}  // namespace coreplayer
