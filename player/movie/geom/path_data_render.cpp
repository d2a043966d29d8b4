// The conversion walks of drawPath and drawTriangles ranges, cubic-to-quadratic approximation and the
// per-triangle texture mapping.
#include "player/movie/geom/path_data_render.h"

#include <algorithm>
#include <cmath>

#include "player/movie/geom/fixed_arith.h"
#include "player/movie/node/float_affine.h"

namespace coreplayer {

namespace {

// The matrix as transformPointFloat reads it.
MATRIX floatForm(const MATRIX& m) {
  MATRIX f = m;
  if (!f.isFloat()) f.toFloatForm();
  return f;
}

// m must be in float form.
FloatPoint through(const MATRIX& m, float x, float y) {
  FloatPoint p;
  m.transformPointFloat(x, y, &p.x, &p.y);
  return p;
}

float doubleArea(FloatPoint a, FloatPoint b, FloatPoint c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

FloatPoint throughGrid(const Scale9Info& grid, float x, float y) {
  FloatPoint p;
  grid.mapPointFloat(x, y, &p.x, &p.y);
  return p;
}

SPOINT rounded(FloatPoint p) {
  return {rintToInt32(p.x), rintToInt32(p.y)};
}

bool isDrawing(int32_t command) {
  return command == kPathLineTo || command == kPathCurveTo || command == kPathWideLineTo ||
         command == kPathCubicCurveTo;
}

FloatPoint mid(FloatPoint a, FloatPoint b) {
  return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
}

// The vertex and texture-coordinate counts of a triangle range, held to the arrays, and how many texture
// values each vertex has (3 or 2; 0 for any other count).
struct TriangleShape {
  uint32_t vertices;
  uint32_t uvtCount;
  int perVertex;
};

TriangleShape shapeOf(const GraphicsPathData& d, const GraphicsTriangleRange& range) {
  uint32_t endData = std::min(range.endData, d.data.count());
  uint32_t n = endData > range.firstData ? (endData - range.firstData) / 2 : 0;
  uint32_t endUvt = std::min(range.endUvt, d.uvt.count());
  uint32_t uvtCount = endUvt > range.firstUvt ? endUvt - range.firstUvt : 0;
  int perVertex = 0;
  if (n > 0 && uint64_t{uvtCount} == 3ull * n) perVertex = 3;
  if (n > 0 && uint64_t{uvtCount} == 2ull * n) perVertex = 2;
  return {n, uvtCount, perVertex};
}

// The per-vertex values a texture fill interpolates: (u t, v t, t), t = 1 without a third coordinate.
void textureValues(const float* uvt, int perVertex, const uint32_t v[3], float values[9]) {
  for (int k = 0; k < 3; k++) {
    const float* src = uvt + size_t{v[k]} * perVertex;
    float t = perVertex == 3 ? src[2] : 1.0f;
    values[3 * k] = src[0] * t;
    values[3 * k + 1] = src[1] * t;
    values[3 * k + 2] = t;
  }
}

// The open state of one space during a path walk.
struct SpaceState {
  const PathSpace* space;
  FloatPoint current;
  FloatPoint start;

  void line(bool fillOpen, bool strokeOpen, FloatPoint to) {
    if (fillOpen && space->fill) space->fill->addLine(current, to);
    if (strokeOpen && space->stroker) space->stroker->addLine(current, to);
    current = to;
  }
  void curve(bool fillOpen, bool strokeOpen, FloatPoint control, FloatPoint anchor) {
    if (fillOpen && space->fill) space->fill->addCurve(current, control, anchor);
    if (strokeOpen && space->stroker) space->stroker->addCurve(current, control, anchor);
    current = anchor;
  }
  // The end of a subpath: the fill closes back to its start (the stroke never gets that closing edge).
  void close(bool fillOpen, bool strokeOpen) {
    if (fillOpen && space->fill && !(current == start)) space->fill->addLine(current, start);
    if (strokeOpen && space->stroker) space->stroker->finish();
  }
};

}  // namespace

void cubicToQuadratics(const FloatPoint cubic[4], int depth, float tolerance, const MATRIX& measure,
                       std::vector<FloatPoint>* out) {
  const FloatPoint &p0 = cubic[0], &p1 = cubic[1], &p2 = cubic[2], &p3 = cubic[3];
  FloatPoint m{(p0.x + 3 * p1.x + 3 * p2.x + p3.x) / 8, (p0.y + 3 * p1.y + 3 * p2.y + p3.y) / 8};
  FloatPoint c{2 * m.x - (p0.x + p3.x) / 2, 2 * m.y - (p0.y + p3.y) / 2};
  bool accept = depth >= 5;
  if (!accept) {
    // The quadratic's first control as a cubic's, against the cubic's own, through the linear part.
    float dx = p0.x / 3 + 2 * c.x / 3 - p1.x, dy = p0.y / 3 + 2 * c.y / 3 - p1.y;
    MATRIX linear = floatForm(measure);
    linear.tx = linear.ty = 0;
    FloatPoint d = through(linear, dx, dy);
    accept = std::sqrt(d.x * d.x + d.y * d.y) < 2 * tolerance;
  }
  if (accept) {
    out->push_back(c);
    out->push_back(p3);
    return;
  }
  FloatPoint a = mid(p0, p1), b = mid(p1, p2), e = mid(p2, p3);
  FloatPoint ab = mid(a, b), be = mid(b, e), centre = mid(ab, be);
  const FloatPoint left[4] = {p0, a, ab, centre}, right[4] = {centre, be, e, p3};
  cubicToQuadratics(left, depth + 1, tolerance, measure, out);
  cubicToQuadratics(right, depth + 1, tolerance, measure, out);
}

void renderPath(const GraphicsPathData& d, const GraphicsPathRange& range, int swfVersion, const MATRIX& m,
                const Scale9Info* grid, const PathSpace& first, const PathSpace& second, float cubicTolerance,
                SPOINT* pen, SPOINT* secondPen) {
  MATRIX matrix = floatForm(m);
  SpaceState s1{&first, {static_cast<float>(pen->x), static_cast<float>(pen->y)}, {}};
  SpaceState s2{&second, {}, {}};
  if (grid && secondPen) s2.current = {static_cast<float>(secondPen->x), static_cast<float>(secondPen->y)};
  bool useSecond = grid != nullptr;
  bool fillOpen = false, strokeOpen = false;
  uint32_t endCommand = std::min(range.endCommand, d.commands.count());
  uint32_t endData = std::min(range.endData, d.data.count());
  const int32_t* commands = d.commands.data();
  const float* data = d.data.data();
  uint32_t di = range.firstData;

  auto endSubpath = [&]() {
    s1.close(fillOpen, strokeOpen);
    if (useSecond) s2.close(fillOpen, strokeOpen);
    fillOpen = strokeOpen = false;
  };

  for (uint32_t ci = range.firstCommand; ci < endCommand; ci++) {
    int32_t command = commands[ci];
    int pairs = pathCommandPairs(command, swfVersion);
    if (pairs < 0 || uint64_t{di} + 2u * static_cast<uint32_t>(pairs) > endData) {
      endSubpath();
      break;
    }
    const float* q = data + di;
    di += 2u * static_cast<uint32_t>(pairs);
    SPOINT before1 = rounded(s1.current), before2 = rounded(s2.current);
    bool drawing = isDrawing(command) && pairs > 0;
    if (drawing) {
      if (!fillOpen && (first.fill || (useSecond && second.fill))) {
        // A lone segment encloses nothing: a fill opens only when another drawing command follows.
        if (ci + 1 < endCommand && isDrawing(commands[ci + 1])) {
          fillOpen = true;
          s1.start = s1.current;
          s2.start = s2.current;
        }
      }
      if (!strokeOpen && (first.stroker || (useSecond && second.stroker))) {
        strokeOpen = true;
        if (first.stroker) first.stroker->begin(first.width);
        if (useSecond && second.stroker) second.stroker->begin(second.width);
      }
    }
    switch (command) {
      case kPathMoveTo:
      case kPathWideMoveTo: {
        endSubpath();
        const float* to = command == kPathMoveTo ? q : q + 2;
        s1.current = through(matrix, to[0], to[1]);
        if (useSecond) s2.current = throughGrid(*grid, to[0], to[1]);
        break;
      }
      case kPathLineTo:
      case kPathWideLineTo: {
        const float* to = command == kPathLineTo ? q : q + 2;
        s1.line(fillOpen, strokeOpen, through(matrix, to[0], to[1]));
        if (useSecond) s2.line(fillOpen, strokeOpen, throughGrid(*grid, to[0], to[1]));
        break;
      }
      case kPathCurveTo:
        s1.curve(fillOpen, strokeOpen, through(matrix, q[0], q[1]), through(matrix, q[2], q[3]));
        if (useSecond)
          s2.curve(fillOpen, strokeOpen, throughGrid(*grid, q[0], q[1]), throughGrid(*grid, q[2], q[3]));
        break;
      case kPathCubicCurveTo: {
        if (pairs == 0) break;
        // The cubic is split in the path's own space, starting from the current point brought back there.
        FloatAffine inverse = FloatAffine::fromMatrix(matrix).inverse();
        FloatPoint start{inverse.a * s1.current.x + inverse.c * s1.current.y + inverse.tx,
                         inverse.b * s1.current.x + inverse.d * s1.current.y + inverse.ty};
        const FloatPoint cubic[4] = {start, {q[0], q[1]}, {q[2], q[3]}, {q[4], q[5]}};
        std::vector<FloatPoint> quads;
        cubicToQuadratics(cubic, 0, cubicTolerance, matrix, &quads);
        for (size_t i = 0; i + 1 < quads.size(); i += 2) {
          s1.curve(fillOpen, strokeOpen, through(matrix, quads[i].x, quads[i].y),
                   through(matrix, quads[i + 1].x, quads[i + 1].y));
          if (useSecond) {
            s2.curve(fillOpen, strokeOpen, throughGrid(*grid, quads[i].x, quads[i].y),
                     throughGrid(*grid, quads[i + 1].x, quads[i + 1].y));
          }
        }
        break;
      }
      default:
        break;
    }
    *pen = before1;
    if (useSecond && secondPen) *secondPen = before2;
  }
}

bool TriangleMapping::compute(const FloatPoint screen[3], const float uvt[9], int32_t width, int32_t height,
                              bool normalized) {
  auto texels = [](int32_t size) { return (size >= 2 && size <= 32767) ? (size - 1) * 65536 : 1; };
  int32_t w = texels(width), h = texels(height);
  if (normalized) {
    sMax = (width >= 2 && width <= 8191) ? width - 1 : 0;
    tMax = (height >= 2 && height <= 8191) ? height - 1 : 0;
  } else {
    sMax = w - 1;
    tMax = h - 1;
  }
  float x0 = screen[0].x, y0 = screen[0].y;
  float dx1 = screen[1].x - x0, dy1 = screen[1].y - y0, dx2 = screen[2].x - x0, dy2 = screen[2].y - y0;
  float area = dx1 * dy2 - dy1 * dx2;
  float e = 1.0f / area;
  if (area == 0.0f || !std::isfinite(e)) return false;
  const float scales[3] = {normalized ? 65536.0f : static_cast<float>(w),
                           normalized ? 65536.0f : static_cast<float>(h), 1.0f};
  for (int q = 0; q < 3; q++) {
    float q0 = uvt[q], d1 = uvt[3 + q] - q0, d2 = uvt[6 + q] - q0;
    float cx = (d1 * dy2 - d2 * dy1) * e;
    float cy = (d2 * dx1 - d1 * dx2) * e;
    float cc = q0 - cx * x0 - cy * y0;
    rows[q][0] = cx * scales[q];
    rows[q][1] = cy * scales[q];
    rows[q][2] = cc * scales[q];
    rows[q][3] = 0.0f;
  }
  zero = 0;
  return true;
}

void renderTriangles(const GraphicsPathData& d, const GraphicsTriangleRange& range, const MATRIX& m,
                     const Scale9Info* grid, const PathSpace& first, const PathSpace& second,
                     TriangleFillSink* fills, float subPixelScale) {
  MATRIX matrix = floatForm(m);
  bool hasFill = fills && fills->hasFill();
  TriangleShape shape = shapeOf(d, range);
  uint32_t n = shape.vertices;
  int uvtPerVertex = 0;
  if (hasFill && shape.uvtCount > 0) {
    // Texture coordinates with a fill that cannot take them: the whole range draws nothing.
    if (!fills->fillIsBitmap()) return;
    uvtPerVertex = shape.perVertex;
  }
  const float* data = d.data.data() + range.firstData;
  const float* uvt = d.uvt.data() + range.firstUvt;
  bool useSecond = grid != nullptr;
  // With textures under a grid, the grid positions serve both spaces.
  bool shared = uvtPerVertex != 0 && useSecond;
  std::vector<FloatPoint> points(shared || !useSecond ? n : 2 * size_t{n});
  for (uint32_t i = 0; i < n; i++) {
    float x = data[2 * i], y = data[2 * i + 1];
    points[i] = shared ? throughGrid(*grid, x, y) : through(matrix, x, y);
    if (useSecond && !shared) points[n + i] = throughGrid(*grid, x, y);
  }
  const FloatPoint* secondPoints = !useSecond ? nullptr : shared ? points.data() : points.data() + n;

  auto triangle = [](const PathSpace& space, const FloatPoint* p, const uint32_t v[3], bool fillEdges) {
    const FloatPoint &a = p[v[0]], &b = p[v[1]], &c = p[v[2]];
    if (fillEdges && space.fill) {
      space.fill->addLine(a, b);
      space.fill->addLine(b, c);
      space.fill->addLine(c, a);
    }
    if (space.stroker) {
      space.stroker->begin(space.width);
      space.stroker->addLine(a, b);
      space.stroker->addLine(b, c);
      space.stroker->addLine(c, a);
      space.stroker->finish();
    }
  };

  forEachTriangle(d, range, points.data(), [&](const uint32_t v[3]) {
    bool fillEdges = hasFill;
    float area = doubleArea(points[v[0]], points[v[1]], points[v[2]]);
    if (uvtPerVertex != 0 && !(area != 0.0f && std::isfinite(area))) {
      // No texture mapping exists for a triangle without area (or with non-finite corners); only its stroke
      // is drawn.
      fillEdges = false;
    } else if (uvtPerVertex != 0) {
      FloatPoint pixels[3];
      for (int k = 0; k < 3; k++)
        pixels[k] = {points[v[k]].x / subPixelScale, points[v[k]].y / subPixelScale};
      float values[9];
      textureValues(uvt, uvtPerVertex, v, values);
      fills->setTextureFill(pixels, values);
    } else if (hasFill) {
      fills->setPlainFill();
    }
    triangle(first, points.data(), v, fillEdges);
    if (secondPoints) triangle(second, secondPoints, v, fillEdges);
  });
  if (hasFill) fills->restoreFill();
}

void replayPath(const GraphicsPathData& d, const GraphicsPathRange& range, int swfVersion, GpuPathSink* sink,
                bool stroking, SPOINT* pen) {
  FloatPoint current{static_cast<float>(pen->x), static_cast<float>(pen->y)}, start;
  bool fillOpen = false;        // the present subpath is filled
  bool sinkFill = false;        // what the sink was last told
  bool subpathStarted = false;  // a drawing command has run since the last move
  uint32_t endCommand = std::min(range.endCommand, d.commands.count());
  uint32_t endData = std::min(range.endData, d.data.count());
  const int32_t* commands = d.commands.data();
  const float* data = d.data.data();
  uint32_t di = range.firstData;
  auto setFill = [&](bool on) {
    if (on != sinkFill) sink->setFill(on);
    sinkFill = on;
  };
  auto closeSubpath = [&]() {
    if (fillOpen && !(current == start)) {
      // The implicit closing edge is filled but never stroked.
      if (stroking) sink->setLineStyle(false);
      SPOINT s = rounded(start);
      sink->lineTo(s.x, s.y);
      if (stroking) sink->setLineStyle(true);
    }
    fillOpen = false;
    subpathStarted = false;
  };
  for (uint32_t ci = range.firstCommand; ci < endCommand; ci++) {
    int32_t command = commands[ci];
    int pairs = pathCommandPairs(command, swfVersion);
    if (pairs < 0 || uint64_t{di} + 2u * static_cast<uint32_t>(pairs) > endData) {
      closeSubpath();
      break;
    }
    const float* q = data + di;
    di += 2u * static_cast<uint32_t>(pairs);
    SPOINT before = rounded(current);
    if (isDrawing(command) && pairs > 0 && !subpathStarted) {
      subpathStarted = true;
      fillOpen = ci + 1 < endCommand && isDrawing(commands[ci + 1]);
      if (fillOpen) start = current;
      setFill(fillOpen);
    }
    bool issue = fillOpen || stroking;
    auto point = [](const float* v) { return SPOINT{rintToInt32(v[0]), rintToInt32(v[1])}; };
    switch (command) {
      case kPathMoveTo:
      case kPathWideMoveTo: {
        closeSubpath();
        const float* to = command == kPathMoveTo ? q : q + 2;
        current = {to[0], to[1]};
        SPOINT p = point(to);
        sink->moveTo(p.x, p.y);
        break;
      }
      case kPathLineTo:
      case kPathWideLineTo: {
        const float* to = command == kPathLineTo ? q : q + 2;
        SPOINT p = point(to);
        if (issue) sink->lineTo(p.x, p.y);
        current = {to[0], to[1]};
        break;
      }
      case kPathCurveTo: {
        SPOINT c = point(q), a = point(q + 2);
        if (issue) sink->curveTo(c.x, c.y, a.x, a.y);
        current = {q[2], q[3]};
        break;
      }
      case kPathCubicCurveTo: {
        if (pairs == 0) break;
        SPOINT c1 = point(q), c2 = point(q + 2), a = point(q + 4);
        if (issue) sink->cubicTo(c1.x, c1.y, c2.x, c2.y, a.x, a.y);
        current = {q[4], q[5]};
        break;
      }
      default:
        break;
    }
    *pen = before;
  }
}

void replayTriangles(const GraphicsPathData& d, const GraphicsTriangleRange& range, GpuPathSink* sink,
                     bool textured, std::vector<TriangleMapping>* mappings) {
  TriangleShape shape = shapeOf(d, range);
  uint32_t n = shape.vertices;
  if (shape.uvtCount > 0 && !textured) return;
  int uvtPerVertex = shape.perVertex;
  std::vector<FloatPoint> points(n);
  const float* data = d.data.data() + range.firstData;
  for (uint32_t i = 0; i < n; i++) points[i] = {data[2 * i], data[2 * i + 1]};
  const float* uvt = d.uvt.data() + range.firstUvt;
  forEachTriangle(d, range, points.data(), [&](const uint32_t v[3]) {
    if (uvtPerVertex != 0) {
      const FloatPoint screen[3] = {points[v[0]], points[v[1]], points[v[2]]};
      float values[9];
      textureValues(uvt, uvtPerVertex, v, values);
      // The plain affine map: texel factors of 1.
      TriangleMapping m;
      if (!m.compute(screen, values, 1, 1, false)) return;
      mappings->push_back(m);
      sink->useMapping(mappings->size() - 1);
    }
    SPOINT p[3];
    for (int k = 0; k < 3; k++) p[k] = rounded(points[v[k]]);
    sink->moveTo(p[0].x, p[0].y);
    sink->lineTo(p[1].x, p[1].y);
    sink->lineTo(p[2].x, p[2].y);
    sink->lineTo(p[0].x, p[0].y);
  });
}

void makeTriangleBatch(const GraphicsPathData& d, const GraphicsTriangleRange& range,
                       TriangleBatchData* out) {
  TriangleShape shape = shapeOf(d, range);
  uint32_t n = shape.vertices;
  const float* data = d.data.data() + range.firstData;
  out->vertices.assign(data, data + 2 * size_t{n});
  out->indices.clear();
  uint32_t endIndex = std::min(range.endIndex, d.commands.count());
  uint32_t indexCount = endIndex > range.firstIndex ? (endIndex - range.firstIndex) / 3 * 3 : 0;
  const int32_t* indices = d.commands.data() + range.firstIndex;
  for (uint32_t i = 0; i < indexCount; i += 3) {
    bool valid = true;
    for (uint32_t k = 0; k < 3; k++)
      valid = valid && indices[i + k] >= 0 && static_cast<uint32_t>(indices[i + k]) < n;
    if (!valid) break;
    out->indices.insert(out->indices.end(), indices + i, indices + i + 3);
  }
  out->uvtDimension = shape.perVertex;
  const float* uvt = d.uvt.data() + range.firstUvt;
  out->uvt.assign(uvt, uvt + (shape.perVertex ? shape.uvtCount : 0));
  out->culling = range.culling;
}

}  // namespace coreplayer
