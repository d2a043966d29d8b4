// Renderer3D: the per-object record through which a display object with 3D properties is drawn. The object
// is rendered flat into a cached surface; this record projects the surface's rectangle (near-plane clip,
// perspective, clip to the screen range, bounds), derives the perspective-correct mapping from screen
// positions to surface texels, and hands the outline to the renderer: as straight edges for the software
// rasteriser (which adds its own projected-bitmap fill over them) or as the polygon and a 4x4 texture matrix
// for a GPU renderer. The cached surface is reached through the narrow Renderer3DSurface face, so nothing
// here depends on the renderer's types.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "player/movie/geom3d/matrix3d.h"
#include "player/movie/geom3d/projection3d.h"

namespace coreplayer {

// The filters' scale record of the renderer; passed through, never read here.
struct FilterScale;

// What the record reads and writes of the cached surface that supplies its texture.
class Renderer3DSurface {
 public:
  virtual ~Renderer3DSurface() = default;
  // Whether the surface's window draws through a GPU renderer.
  virtual bool hasGpuRenderer() const = 0;
  // The size of the composited image (the surface's own size when the object has no filters).
  virtual int32_t filterWidth() const = 0;
  virtual int32_t filterHeight() const = 0;
  // Render units per pixel of the surface's display list.
  virtual int32_t pixelScale() const = 0;
  virtual SRECT& surfaceBounds() = 0;
  virtual SRECT& filteredBounds() = 0;
  // The object's filters, in order: growFilterBounds grows rect by filter `index` at the given pixel scale.
  virtual size_t filterCount() const = 0;
  virtual bool growFilterBounds(size_t index, SRECT* rect, int32_t scale, const FilterScale& filterScale) = 0;
};

// The decomposed 3D properties that the transform natives keep beside the matrix.
struct Transform3DCache {
  static constexpr double kDegreesPerRadian = 57.29577951308232;

  double rotationX = 0, rotationY = 0, rotationZ = 0;  // degrees
  double scaleX = 1, scaleY = 1, scaleZ = 1;
  bool valid = true;

  // angles in radians (x, y, z), scales (x, y, z).
  void set(const VECTOR3D& angles, const VECTOR3D& scale);
};

// One outline edge for the rasteriser: rounded ends, top (smaller y) first; never horizontal.
struct PolygonEdge {
  SPOINT top;
  SPOINT bottom;
};

struct Renderer3D {
  // The outline holds the 4 corners plus at most one vertex for each of the five clip planes.
  static constexpr int kMaxVertices = 9;
  // The screen range, in surface units, that projected outlines are clipped to.
  static constexpr float kScreenLimit = 16382.0f;

  explicit Renderer3D(Renderer3DSurface* s) : surface(s) {}
  Renderer3D* self() { return this; }
  // Releases the tie to the surface (the record no longer draws).
  void destroy() { surface = nullptr; }

  // Takes over a node's 2D placement as the local 3D matrix (z scale 1) and marks the matrix stale.
  void adoptMatrix(const MATRIX& matrix);

  // Projects rect (the surface's rectangle in the object's space) through `concatenated` and p; out gets the
  // bounds in whole pixels of sub-pixel units. True when the bounds are non-empty, and also when nothing of
  // the rectangle lies in front of the near plane (out is then {0, 0, 0, 0}). With keep the clipped polygon
  // and the texture mapping are stored for drawing. A transform that gives a non-finite vertex projects to
  // nothing (out empty, false).
  bool projectBounds(PROJECTION3D* p, const SRECT& rect, SRECT* out, bool keep);

  // Aligns the surface's bounds outward to whole pixels, sets its filtered bounds from them and grows both
  // the filtered bounds and rect by the object's filters; false when a filter cannot grow them.
  bool growByFilters(SRECT* rect, const FilterScale& filterScale, double stageScale);

  // The stored polygon's edges for the rasteriser (at most kMaxVertices); returns their number.
  size_t polygonEdges(PolygonEdge out[kMaxVertices]) const;

  // The mapping rows for a GPU renderer as a 4x4 matrix in MATRIX3D's column order (x coefficients in
  // column 0, y in column 1, constants in column 3): t measured from the bottom when the renderer's textures
  // start there, the constants moved by the offset pair at the context's sub-pixel scale.
  void gpuTextureMatrix(bool bottomUpTextures, float subPixelScale, MATRIX3D* out) const;

  // The perspective mapping from screen positions to texels for the transformed corners C0..C3 (C3 at the
  // rectangle's minimum corner).
  void setupMapping(const float corners[4][4], const PROJECTION3D& p);

  // One Sutherland-Hodgman pass: keeps coordinate `axis` (0 x, 1 y, 2 z) >= c (keepAbove) or <= c. Writes at
  // most `capacity` vertices to out and returns their number.
  static int clipPlane(const float (*in)[4], int n, float (*out)[4], int capacity, int axis, float c,
                       bool keepAbove);
  // Pixel-aligned bounds of a polygon, widening p's depth range; returns the flags of the screen limits
  // crossed (bit 0 x below, 1 x above, 2 y below, 3 y above).
  static int screenBounds(const float (*poly)[4], int n, PROJECTION3D* p, SRECT* out);

  int32_t mode = 0;
  MATRIX3D local;         // the node's own 3D matrix
  MATRIX3D concatenated;  // the object's matrix up to the projection's space
  bool matrixValid = true;
  int32_t originOffset[2] = {0, 0};
  Transform3DCache cache;
  double contentScale[2] = {1.0, 1.0};
  bool nestedContent = false;
  bool projected = false;
  bool changed = false;
  float polygon[kMaxVertices][4] = {};
  uint8_t vertexCount = 0;
  PROJECTION3D* projection = nullptr;
  Renderer3DSurface* surface = nullptr;
  SRECT projectedBounds;
  SRECT lastBounds;
  // Rows s, t, w: screen (X, Y) maps to texel s = (s.x X + s.y Y + s.c) / (w.x X + w.y Y + w.c), and t
  // likewise, in 16.16 texel units.
  float mapping[3][4] = {};
  int32_t sMax = 0;
  int32_t tMax = 0;
  // The surface's origin offset divided by the pixel scale (written by the per-frame calculation).
  float offset[2] = {0, 0};
};

}  // namespace coreplayer
