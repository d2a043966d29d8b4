// The perspective projection record behind the stage's default projection, a projection set on a display
// object and the one built for a cached surface: the script-visible parameters (field of view, centre,
// focal length), the sub-pixel scale of the surface it projects into, and the two matrices derived from them
// (the projection with the viewport placement, and the same with the viewport scale only). Also the point
// mappings that go through a projection: local 3D point to integer surface coordinates, a global point back
// onto an object's plane, and the point test of a 3D object drawn from a cached surface. What the display
// list knows (the object's concatenated matrix, its surface placement, the global-to-local mapping) comes in
// as arguments.
#pragma once

#include <cstdint>
#include <functional>

#include "player/movie/geom/matrix.h"
#include "player/movie/geom/srect.h"
#include "player/movie/geom3d/matrix3d.h"

namespace coreplayer {

struct PROJECTION3D {
  static constexpr double kDefaultFieldOfView = 0.9599310885968813;  // 55 degrees
  static constexpr double kRadiansPerDegree = 0.017453292519943295;
  // The default viewport: 10000 x 10000 twips (500 x 500 pixels) at sub-pixel scale 4.
  static constexpr int32_t kDefaultViewport = 10000;

  // The perspective matrix followed by the half-size scale, the 2D placement and the centre offset.
  MATRIX3D projection;
  float scale = 4.0f;  // surface units per pixel
  int32_t halfWidth = 1000;
  int32_t halfHeight = 1000;
  float center[2] = {250.0f, 250.0f};  // pixels
  float scaledCenter[2] = {1000.0f, 1000.0f};
  double fieldOfView = kDefaultFieldOfView;
  float focalLength = 0.0f;  // surface units
  // The perspective matrix followed by the half-size scale only.
  MATRIX3D placed;
  // The depth range seen by the last bounds projection.
  float zMin = 0.0f;
  float zMax = 0.0f;
  // Set while the matrices match the parameters; every parameter change clears it.
  bool valid = false;

  // Recomputes the matrices for a viewport of width x height twips at the sub-pixel scale, placed by a 2D
  // matrix. Does nothing while valid. A viewport of zero half width or height has no perspective: the record
  // is left as it was and stays invalid.
  void update(int32_t width, int32_t height, float newScale, const MATRIX& placement);
  // Copies source's parameters and matrices and recomputes them for source's viewport; without a source the
  // defaults for the default viewport. valid is clear afterwards.
  void initFrom(const PROJECTION3D* source, const MATRIX& placement);
  // A fresh record: zero centre, then initFrom with the given (default: identity float) placement.
  static PROJECTION3D create(const PROJECTION3D* source);
  static PROJECTION3D create(const PROJECTION3D* source, const MATRIX& placement);
  // The projection of a cached surface: centre at the middle of rect (in pixels), matrices for rect's size.
  static PROJECTION3D createForRect(const MATRIX& placement, float scale, const SRECT& rect,
                                    double fieldOfViewDegrees);

  // The integer point through m and then p's projection matrix (the identity for a null p), x and y divided
  // by w when w is not 0, rounded to nearest even.
  static SPOINT projectToPixel(const MATRIX3D& m, SPOINT point, const PROJECTION3D* p);
  static void projectToPixel3D(const MATRIX3D& m, const float point[3], int32_t out[3],
                               const PROJECTION3D* p);

  // A global point (pixels) onto the plane z = 0 of an object whose concatenated 3D matrix is m and whose
  // projection is p (null: the eye ray runs along +z); the result is in pixels.
  static VECTOR3D globalToPlane(const PROJECTION3D* p, const MATRIX3D& m, float globalX, float globalY);
  // The same mapping for a hit test: false when the eye ray does not meet the plane in front of the viewer
  // (beyond the near plane the drawing clips at): it runs along the plane, the plane passes through the eye
  // (seen edge-on) or has collapsed, it meets the plane behind the viewer, or m has no inverse.
  static bool mapToPlane(const PROJECTION3D* p, const MATRIX3D& m, float globalX, float globalY,
                         VECTOR3D* local);
};

// What the point test of a 3D object needs from the display list.
struct Projected3DHitTarget {
  int32_t subPixelScale = 1;  // of the display list that draws the object
  SRECT lastBounds;           // the projected bounds last drawn; empty skips the bounds test
  MATRIX surfacePlacement;    // the cached surface's placement matrix
  // CorePlayer's global-to-local mapping into the object's space.
  std::function<SPOINT(SPOINT)> globalToLocal;
};

// The point test of a 3D object drawn from a cached surface: false when point lies outside the projected
// bounds; otherwise true with out = the point in the surface's sub-pixel units and matrix = the surface
// placement followed by the pixel-to-twips scale.
bool hitPoint3D(const Projected3DHitTarget& target, SPOINT point, MATRIX* matrix, SPOINT* out);

}  // namespace coreplayer
