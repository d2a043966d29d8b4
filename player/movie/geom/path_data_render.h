// Turning drawPath and drawTriangles ranges of GraphicsPathData into renderer input: straight and quadratic
// segments for a fill sink and a stroker (in the object's space and, under a scale-9 grid, in the grid's
// space too), cubic curves as quadratics, triangles indexed, validated and culled, and the per-triangle
// texture mapping. The sinks are narrow faces: the renderer wraps its edge builder and stroker in them and
// makes the curve records from the float points it receives.
#pragma once

#include <cstdint>
#include <vector>

#include "player/movie/geom/matrix.h"
#include "player/movie/geom/path_data.h"
#include "player/movie/geom/srect.h"
#include "player/movie/node/scale9.h"

namespace coreplayer {

struct FloatPoint {
  float x = 0, y = 0;
  bool operator==(const FloatPoint&) const = default;
};

// Edges for the sink's current fill.
class PathFillSink {
 public:
  virtual ~PathFillSink() = default;
  virtual void addLine(FloatPoint from, FloatPoint to) = 0;
  virtual void addCurve(FloatPoint from, FloatPoint control, FloatPoint anchor) = 0;
};

// A stroke: begin with a width (and the stroker's current line style), segments, finish.
class PathStroker {
 public:
  virtual ~PathStroker() = default;
  virtual void begin(int32_t width) = 0;
  virtual void addLine(FloatPoint from, FloatPoint to) = 0;
  virtual void addCurve(FloatPoint from, FloatPoint control, FloatPoint anchor) = 0;
  virtual void finish() = 0;
};

// One space a path is drawn into: the fill sink and stroker (either may be null) and the stroke width.
struct PathSpace {
  PathFillSink* fill = nullptr;
  PathStroker* stroker = nullptr;
  int32_t width = 0;
};

// Appends (control, anchor) pairs of quadratics approximating the cubic p0..p3 (path space). A candidate is
// accepted at depth 5, or when its deviation from the cubic's first control, measured through `measure`'s
// linear part, is below twice the tolerance; otherwise the cubic is halved.
void cubicToQuadratics(const FloatPoint cubic[4], int depth, float tolerance, const MATRIX& measure,
                       std::vector<FloatPoint>* out);

// Converts a drawPath range. Points go through `matrix` into `first` and, when `grid` is given, through the
// scale-9 mapping into `second`. pen and secondPen carry the current point of each space in and out (rounded:
// after each command, the point as it stood before it, so a range ending with its extra move leaves the
// last point of the script's path). cubicTolerance is in the matrix's units.
void renderPath(const GraphicsPathData& d, const GraphicsPathRange& range, int swfVersion,
                const MATRIX& matrix, const Scale9Info* grid, const PathSpace& first, const PathSpace& second,
                float cubicTolerance, SPOINT* pen, SPOINT* secondPen);

// The per-triangle texture mapping: rows (x coefficient, y coefficient, constant, 0) of u, v and t over the
// screen triangle, then the texel limits.
struct TriangleMapping {
  float rows[3][4] = {};
  int32_t sMax = 0;
  int32_t tMax = 0;
  int32_t zero = 0;

  // screen: three (x, y) points; uvt: per vertex (u, v, t) as the fill wants them (u t, v t, t). normalized
  // (repeating fills) scales u and v by 65536 instead of the texel factors. False for a triangle without
  // area, whose mapping does not exist.
  bool compute(const FloatPoint screen[3], const float uvt[9], int32_t width, int32_t height,
               bool normalized);
};

// What a triangle range needs of the fills: the renderer side binds fill records and makes the per-triangle
// bitmap fills.
class TriangleFillSink {
 public:
  virtual ~TriangleFillSink() = default;
  // Whether the sink has a current fill (binding it), and whether that fill is a bitmap fill.
  virtual bool hasFill() = 0;
  virtual bool fillIsBitmap() = 0;
  // Makes a projected-bitmap fill for one triangle (screen points in pixels, per-vertex (u t, v t, t)) the
  // current fill of both spaces.
  virtual void setTextureFill(const FloatPoint screenPixels[3], const float uvt[9]) = 0;
  // Makes the object's plain triangle fill current, when it can be made.
  virtual void setPlainFill() = 0;
  // Puts back the first sink's fill from before the range.
  virtual void restoreFill() = 0;
};

// The triangles of a range: (index count)/3 by the indices held in the commands array, or the vertices in
// threes without indices; the first index outside 0..n-1 stops the walk. With a non-zero culling value c a
// triangle whose screen winding times c is >= 0 is skipped. visit gets the three vertex numbers.
template <typename Visit>
void forEachTriangle(const GraphicsPathData& d, const GraphicsTriangleRange& range, const FloatPoint* screen,
                     Visit&& visit);

// Converts a drawTriangles range for the rasteriser (see the .cpp for the texture rules). subPixelScale
// converts screen units to pixels for the texture fills.
void renderTriangles(const GraphicsPathData& d, const GraphicsTriangleRange& range, const MATRIX& matrix,
                     const Scale9Info* grid, const PathSpace& first, const PathSpace& second,
                     TriangleFillSink* fills, float subPixelScale);

// The path operations of a GPU renderer's path sink, in the path's own integer coordinates. The sink knows
// the range's fill and line style; setFill and setLineStyle switch them on and off.
class GpuPathSink {
 public:
  virtual ~GpuPathSink() = default;
  virtual void moveTo(int32_t x, int32_t y) = 0;
  virtual void lineTo(int32_t x, int32_t y) = 0;
  virtual void curveTo(int32_t cx, int32_t cy, int32_t ax, int32_t ay) = 0;
  // The sink's own conversion of a cubic curve.
  virtual void cubicTo(int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t ax, int32_t ay) = 0;
  virtual void setFill(bool on) = 0;
  virtual void setLineStyle(bool on) = 0;
  // Triangles: the index of the texture mapping of the triangles that follow.
  virtual void useMapping(size_t index) {}
};

// The drawPath walk for a GPU sink: the same fill-opening rule as renderPath; a filled subpath that does not
// end at its start gets a closing line, with the line style off for it when the path is stroked. Segments
// are issued only while a fill is open or the path is stroked. pen as in renderPath, in path coordinates.
void replayPath(const GraphicsPathData& d, const GraphicsPathRange& range, int swfVersion, GpuPathSink* sink,
                bool stroking, SPOINT* pen);

// The drawTriangles walk for a GPU sink: each triangle as moveTo, three lineTo (integer coordinates); with
// texture coordinates (2n or 3n values) a mapping from the triangle's points to (u t, v t, t) is appended to
// mappings and the sink told its index. Texture coordinates without a bitmap (textured false) draw nothing,
// and neither do textured triangles without area.
void replayTriangles(const GraphicsPathData& d, const GraphicsTriangleRange& range, GpuPathSink* sink,
                     bool textured, std::vector<TriangleMapping>* mappings);

// The numbers of a drawTriangles range as a GPU renderer's triangle batch takes them (the bitmap fill is the
// renderer's own): vertices as float pairs, the indices (cut before the first triangle with an index outside
// the vertices, as the other walks stop there), texture coordinates with their dimension (3 or 2 per
// vertex; 0 and none for any other count), and the culling value.
struct TriangleBatchData {
  std::vector<float> vertices;
  std::vector<int32_t> indices;
  std::vector<float> uvt;
  int uvtDimension = 0;
  int32_t culling = 0;
};
void makeTriangleBatch(const GraphicsPathData& d, const GraphicsTriangleRange& range, TriangleBatchData* out);

// ---- implementation ----

template <typename Visit>
void forEachTriangle(const GraphicsPathData& d, const GraphicsTriangleRange& range, const FloatPoint* screen,
                     Visit&& visit) {
  uint32_t endData = range.endData < d.data.count() ? range.endData : d.data.count();
  uint32_t n = endData > range.firstData ? (endData - range.firstData) / 2 : 0;
  uint32_t endIndex = range.endIndex < d.commands.count() ? range.endIndex : d.commands.count();
  bool indexed = endIndex > range.firstIndex;
  uint32_t triangles = indexed ? (endIndex - range.firstIndex) / 3 : n / 3;
  for (uint32_t i = 0; i < triangles; i++) {
    uint32_t v[3];
    bool valid = true;
    for (int k = 0; k < 3; k++) {
      if (!indexed) {
        v[k] = 3 * i + k;
        continue;
      }
      int32_t index = d.commands.data()[range.firstIndex + 3 * i + k];
      if (index < 0 || static_cast<uint32_t>(index) >= n) valid = false;
      v[k] = static_cast<uint32_t>(index);
    }
    if (!valid) return;
    if (range.culling != 0) {
      const FloatPoint &p0 = screen[v[0]], &p1 = screen[v[1]], &p2 = screen[v[2]];
      float winding = (p1.x - p0.x) * (p2.y - p1.y) - (p1.y - p0.y) * (p2.x - p1.x);
      if (winding * static_cast<float>(range.culling) >= 0) continue;
    }
    visit(v);
  }
}

}  // namespace coreplayer
